// The stand-in simulator's package folders: the titles of their aircraft.cfg
// files, with what the objects created from them answer.
#include "simstandin/packages.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <utility>

namespace simstandin {
namespace {

namespace fs = std::filesystem;

// A cfg file is a few kilobytes; anything far larger is no aircraft's.
constexpr std::uintmax_t kMaxCfgBytes = 16u << 20;
// Folder links can make a loop; real package trees are a handful deep.
constexpr int kMaxDepth = 24;
// Livery folders on livery folders: more than this is a loop.
constexpr int kMaxBaseHops = 8;

// Works on ASCII letters alone, without the locale, so the bytes of a multi-byte UTF-8 character
// pass through unchanged. Names that differ only in the case of a non-ASCII letter therefore stay
// different.
char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), asciiUpper);
  return s;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), asciiLower);
  return s;
}

// The newline is left out because parse splits on it. The carriage return is in, so lines ending
// in CR LF lose the CR when trimmed.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Cuts the code point into groups of six bits behind a lead byte that tells the length: 0xE9
// becomes C3 A9. Surrogates are not checked here; decode replaces them before calling.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The text as UTF-8. Packages made on Windows come as UTF-8, often with a
// byte order mark, and now and then as UTF-16.
std::string decode(std::string_view bytes) {
  // Only a byte order mark selects UTF-16. Without one the bytes are returned as they are, with no
  // check that they are valid UTF-8.
  const bool littleEndian = bytes.starts_with("\xFF\xFE");
  if (!littleEndian && !bytes.starts_with("\xFE\xFF")) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return std::string(bytes);
  }
  bytes.remove_prefix(2);
  std::string out;
  out.reserve(bytes.size());
  // Reads two bytes, so the caller must keep i + 1 inside the text. The casts to unsigned char
  // stop a byte of 0x80 or more from being sign-extended where char is signed.
  auto unit = [&](size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return littleEndian ? static_cast<char32_t>(a | (b << 8)) : static_cast<char32_t>((a << 8) | b);
  };
  // An odd byte at the end makes no whole unit and is dropped.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t c = unit(i);
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        // The extra step of 2 below skips the low half. When the second unit is no low half it
        // isn't skipped, and the next round decodes it by itself.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;  // half a pair
    appendUtf8(out, c);
  }
  return out;
}

// The line up to its comment: ";" or "//" outside double quotes.
std::string_view withoutComment(std::string_view line) {
  // Each double quote flips the state, so in title = "A;B" ; note the first semicolon stays and
  // the second starts the comment. A quote left open protects the rest of its line.
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') quoted = !quoted;
    else if (!quoted && (c == ';' || (c == '/' && i + 1 < line.size() && line[i + 1] == '/')))
      return line.substr(0, i);
  }
  return line;
}

// Whatever follows the closing quote is dropped; without a closing quote find gives npos and the
// rest of the value is kept. Blanks inside the quotes survive, which is why some callers trim
// again.
std::string unquote(std::string_view value) {
  if (!value.starts_with('"')) return std::string(value);
  value.remove_prefix(1);
  return std::string(value.substr(0, value.find('"')));
}

// Sections by their lower-case names, in the order they first appear, each
// with its keys (lower-case) and the first value given to each.
struct CfgText {
  // Kept beside the map because the map sorts by name and would put fltsim.10 ahead of fltsim.2.
  std::vector<std::string> order;
  std::map<std::string, std::map<std::string, std::string>> sections;

  // Null when the section or key is missing, which tells that apart from an empty value. Both
  // names must be given in lower case, and the pointer is good only while this CfgText lives.
  const std::string* value(const std::string& section, const std::string& key) const {
    const auto s = sections.find(section);
    if (s == sections.end()) return nullptr;
    const auto k = s->second.find(key);
    return k == s->second.end() ? nullptr : &k->second;
  }
  std::string text(const std::string& section, const std::string& key) const {
    const std::string* v = value(section, key);
    return v ? *v : std::string();
  }
};

CfgText parse(std::string_view bytes) {
  const std::string text = decode(bytes);
  CfgText cfg;
  std::map<std::string, std::string>* current = nullptr;
  size_t start = 0;
  // A last line without a newline is read too: end becomes the text's size, start goes one past it
  // and the loop stops.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = trim(withoutComment(std::string_view(text).substr(start, end - start)));
    start = end + 1;
    if (line.starts_with('[')) {
      const size_t close = line.find(']');
      if (close == std::string_view::npos) {
        current = nullptr;  // a broken header: its keys belong to no section
        continue;
      }
      const std::string name = lower(std::string(trim(line.substr(1, close - 1))));
      // A section that appears again continues the first one and keeps its place in the order. The
      // pointer taken below stays good as sections are added, since map nodes don't move.
      auto [at, added] = cfg.sections.try_emplace(name);
      if (added) cfg.order.push_back(name);
      current = &at->second;
      continue;
    }
    // Splits at the first equals sign, so later ones belong to the value. Keys ahead of the first
    // section header are ignored.
    const size_t equals = line.find('=');
    if (!current || equals == std::string_view::npos) continue;
    const std::string key = lower(std::string(trim(line.substr(0, equals))));
    if (key.empty()) continue;
    current->try_emplace(key, unquote(trim(line.substr(equals + 1))));
  }
  return cfg;
}

// Expects a name already in lower case, as parse stores it: fltsim.0 passes, while fltsim. and
// fltsim.x don't.
bool isFltsimSection(const std::string& name) {
  constexpr std::string_view prefix = "fltsim.";
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
  return std::all_of(name.begin() + prefix.size(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The whole text must be one finite number, so "9.5 ft", an empty value and "inf" all give
// nothing. from_chars ignores the locale, so the decimal sign is always a point.
std::optional<double> number(const std::string* text) {
  if (!text) return std::nullopt;
  double value = 0;
  const char* first = text->data();
  const char* last = first + text->size();
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The folder name a base_container value points at: "..\Asobo_A320_NEO" is
// the SimObject folder Asobo_A320_NEO of whichever package holds it.
std::string lastName(std::string_view path) {
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
  const size_t slash = path.find_last_of("\\/");
  return std::string(trim(slash == std::string_view::npos ? path : path.substr(slash + 1)));
}

// An empty file gives an empty string; nothing is returned only when the file can't be sized or
// opened or is too large.
std::optional<std::string> readSmallFile(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec || size > kMaxCfgBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(static_cast<size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Fewer bytes than file_size reported may arrive, so the padding zeros are cut off.
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

// The file of that name in the folder, whatever the letter case of its name.
std::optional<fs::path> fileNamed(const fs::path& folder, const std::string& lowerName) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (lower(it->path().filename().string()) == lowerName && it->is_regular_file(ec)) return it->path();
  return std::nullopt;
}

// An error during the walk ends it and keeps the files found so far. The order in which a file
// system lists entries is unspecified, and the first title or folder of a name wins later, so the
// sort makes the outcome repeatable.
std::vector<fs::path> aircraftCfgFiles(const fs::path& root) {
  std::vector<fs::path> found;
  std::error_code ec;
  const auto options = fs::directory_options::follow_directory_symlink | fs::directory_options::skip_permission_denied;
  fs::recursive_directory_iterator it(root, options, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (it.depth() >= kMaxDepth) it.disable_recursion_pending();
    std::error_code typeError;
    if (lower(it->path().filename().string()) == "aircraft.cfg" && it->is_regular_file(typeError))
      found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// What one folder states itself; values from its base container are looked up later, in
// readPackageTitles.
struct SimObjectFolder {
  AircraftCfg cfg;
  ContactPoints contact;
};

}  // namespace

AircraftCfg readAircraftCfg(std::string_view text) {
  const CfgText cfg = parse(text);
  AircraftCfg out;
  out.baseContainer = lastName(cfg.text("variation", "base_container"));
  out.atcModel = cfg.text("general", "atc_model");
  out.atcType = cfg.text("general", "atc_type");
  // trim returns a view into the temporary string, so the copy has to be made within the same
  // statement.
  out.icaoType = std::string(trim(cfg.text("general", "icao_type_designator")));
  for (const std::string& name : cfg.order) {
    if (!isFltsimSection(name)) continue;
    const std::string title(trim(cfg.text(name, "title")));
    if (title.empty()) continue;
    out.liveries.push_back({title, cfg.text(name, "atc_model"), cfg.text(name, "atc_type")});
  }
  return out;
}

// The values are passed by position, so their order must be the one ContactPoints expects. Either
// is empty when its key is missing or is no plain number.
ContactPoints readFlightModelCfg(std::string_view text) {
  const CfgText cfg = parse(text);
  return {number(cfg.value("contact_points", "static_cg_height")), number(cfg.value("contact_points", "static_pitch"))};
}

// Reads all folders before resolving any title, because a base container may lie in a package
// listed later. A root that is no folder throws, while an aircraft.cfg that can't be read is
// skipped.
std::vector<InstalledTitle> readPackageTitles(const std::vector<fs::path>& folders) {
  std::vector<SimObjectFolder> objects;
  std::unordered_map<std::string, size_t> byName;  // upper-case folder name -> the first folder of that name
  for (const fs::path& root : folders) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) throw std::runtime_error("no package folder " + root.string());
    for (const fs::path& path : aircraftCfgFiles(root)) {
      const auto text = readSmallFile(path);
      if (!text) continue;
      SimObjectFolder object{readAircraftCfg(*text), {}};
      if (const auto flightModel = fileNamed(path.parent_path(), "flight_model.cfg"))
        if (const auto fm = readSmallFile(*flightModel)) object.contact = readFlightModelCfg(*fm);
      // Must come before the push_back, as size() is then the index this object will get. An index
      // is stored because pointers into the vector would break when it grows.
      byName.try_emplace(upper(path.parent_path().filename().string()), objects.size());
      objects.push_back(std::move(object));
    }
  }

  // A value of the folder itself, else of its base container, and so on.
  auto inherited = [&](const SimObjectFolder& object, auto pick) {
    const SimObjectFolder* at = &object;
    // Tries the folder itself at hop 0 and then at most eight bases, so folders that name each
    // other can't loop forever. Each value is searched separately: the model may come from the
    // livery folder and the type from its base.
    for (int hop = 0; at; ++hop) {
      if (auto value = pick(*at)) return value;
      const auto base = byName.find(upper(at->cfg.baseContainer));
      if (hop >= kMaxBaseHops || at->cfg.baseContainer.empty() || base == byName.end()) break;
      at = &objects[base->second];
    }
    return decltype(pick(object)){};
  };
  // An empty string has to count as no value, or the search would stop there and never reach the
  // base.
  auto nonEmpty = [](const std::string& s) { return s.empty() ? std::nullopt : std::optional<std::string>(s); };

  std::vector<InstalledTitle> titles;
  std::set<std::string> seen;
  for (const SimObjectFolder& object : objects) {
    const auto atcModel = inherited(object, [&](const SimObjectFolder& o) { return nonEmpty(o.cfg.atcModel); });
    const auto atcType = inherited(object, [&](const SimObjectFolder& o) { return nonEmpty(o.cfg.atcType); });
    const auto icaoType = inherited(object, [&](const SimObjectFolder& o) { return nonEmpty(o.cfg.icaoType); });
    const auto cg = inherited(object, [](const SimObjectFolder& o) { return o.contact.staticCgFt; });
    const auto pitch = inherited(object, [](const SimObjectFolder& o) { return o.contact.staticPitchDeg; });
    for (const AircraftCfg::Livery& livery : object.cfg.liveries) {
      // Titles are compared without regard to ASCII case, and the first in folder order wins.
      if (!seen.insert(upper(livery.title)).second) continue;
      InstalledTitle t;
      t.title = livery.title;
      // The livery's own model comes first, then the general one of the folder or its bases. Only
      // if both are missing is a name built from the ICAO type: a20n gives
      // TT:ATCCOM.AC_MODEL_A20N.0.text.
      t.atcModel = !livery.atcModel.empty() ? livery.atcModel
                   : atcModel              ? *atcModel
                   : icaoType              ? "TT:ATCCOM.AC_MODEL_" + upper(*icaoType) + ".0.text"
                                           : std::string();
      t.atcType = !livery.atcType.empty() ? livery.atcType : atcType.value_or("");
      // With no value anywhere in the chain, the default of InstalledTitle stays.
      t.staticCgFt = cg.value_or(t.staticCgFt);
      t.staticPitchDeg = pitch.value_or(t.staticPitchDeg);
      titles.push_back(std::move(t));
    }
  }
  return titles;
}

// Titles already in the config win over new ones of the same name in any ASCII case, and repeats
// within the new list are dropped too. The result counts only those appended.
std::size_t addInstalledTitles(Config& config, const std::vector<InstalledTitle>& titles) {
  std::set<std::string> have;
  for (const InstalledTitle& t : config.installedTitles) have.insert(upper(t.title));
  std::size_t added = 0;
  for (const InstalledTitle& t : titles) {
    if (!have.insert(upper(t.title)).second) continue;
    config.installedTitles.push_back(t);
    ++added;
  }
  return added;
}

}  // namespace simstandin
