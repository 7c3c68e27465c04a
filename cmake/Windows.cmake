# The Windows build: the real Win32 and Winsock in place of our Linux layer,
# the libraries scripts/build-windows built for Windows from Debian's sources
# (installed under TWK_DEPS_PREFIX), and one program file that carries its
# C++ runtime inside.
if(NOT TWK_DEPS_PREFIX)
  message(FATAL_ERROR "TWK_DEPS_PREFIX names the Windows libraries; scripts/build-windows sets it")
endif()

# Windows 10 and later, the Unicode forms of the API; no min/max macros; the
# C library's reentrant time calls (gmtime_r) and M_PI as on POSIX.
add_compile_definitions(UNICODE _UNICODE _WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX WIN32_LEAN_AND_MEAN
  _POSIX_THREAD_SAFE_FUNCTIONS=200112L _USE_MATH_DEFINES)
# libstdc++, libgcc and winpthread linked in: the program needs no DLL of
# the compiler's.
add_link_options(-static -static-libgcc -static-libstdc++)

# Debian's {fmt} (header only) and nlohmann-json, under the names the
# libraries link.
add_library(fmt::fmt INTERFACE IMPORTED)
target_include_directories(fmt::fmt SYSTEM INTERFACE ${TWK_DEPS_PREFIX}/include)
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${TWK_DEPS_PREFIX}/include)

# Static libraries only (zlib has an import library beside its archive).
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
find_package(pugixml REQUIRED CONFIG)
find_package(CURL REQUIRED CONFIG)
find_package(libzip REQUIRED CONFIG)
find_package(ZLIB REQUIRED)
# libzip goes by the name the Linux build's pkg-config gives it.
add_library(PkgConfig::LIBZIP INTERFACE IMPORTED)
target_link_libraries(PkgConfig::LIBZIP INTERFACE libzip::zip ZLIB::ZLIB)

# The data tools run on the build machine: the generated files come from the
# Linux build's tools (TWK_HOST_BUILD_DIR, built by scripts/build).
set(TWK_HOST_BUILD_DIR "${PROJECT_SOURCE_DIR}/build" CACHE PATH "The Linux build whose data tools made the generated files")
enable_language(RC)
