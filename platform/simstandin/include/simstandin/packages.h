// The aircraft the stand-in simulator finds in its package folders.
//
// The simulator knows the titles of the aircraft it can create from the
// aircraft.cfg files of its packages (the Community and Official folders):
// one title per [fltsim.N] section. The stand-in reads the same files, so a
// demo installation with livery packages offers exactly their titles.
//
// Of each SimObject folder it keeps what an AI object created from one of its
// titles answers: the ATC model and type ([GENERAL] atc_model and atc_type,
// or a section's own; else a model text made from icao_type_designator), and
// the height of the centre of gravity and the pitch at rest on the ground
// (flight_model.cfg [CONTACT_POINTS] static_cg_height and static_pitch). A
// livery folder without its own of these takes them from the folder its
// [VARIATION] base_container names, in any of the package folders.
#pragma once

#include "simstandin/engine.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace simstandin {

// What one aircraft.cfg says.
struct AircraftCfg {
  struct Livery {
    std::string title;               // never empty, without blanks at its ends
    std::string atcModel, atcType;   // the section's own, or empty
  };
  std::string baseContainer;         // the last name of [VARIATION] base_container, or empty
  std::string atcModel, atcType;     // [GENERAL]
  std::string icaoType;              // [GENERAL] icao_type_designator
  std::vector<Livery> liveries;      // the [fltsim.N] sections with a title, in file order
};

// flight_model.cfg [CONTACT_POINTS].
struct ContactPoints {
  std::optional<double> staticCgFt;      // static_cg_height, feet
  std::optional<double> staticPitchDeg;  // static_pitch, degrees
};

// The readers take the whole file: UTF-8 (with or without a byte order mark)
// or UTF-16 with its byte order mark. Section and key names are read without
// regard to letter case; a value may stand in double quotes; ";" and "//"
// start a comment outside quotes. Of a key given twice in a section the
// first counts. They never throw for what the text holds.
AircraftCfg readAircraftCfg(std::string_view text);
ContactPoints readFlightModelCfg(std::string_view text);

// The titles of every aircraft.cfg below the folders (recursively, folder
// links followed), in the order of the folders and then of their paths. A
// title found before (ignoring letter case, as creation does) is left out.
// Throws std::runtime_error when a folder does not exist.
std::vector<InstalledTitle> readPackageTitles(const std::vector<std::filesystem::path>& folders);

// Adds the titles that the configuration does not have yet (ignoring letter
// case); returns how many were added.
std::size_t addInstalledTitles(Config& config, const std::vector<InstalledTitle>& titles);

}  // namespace simstandin
