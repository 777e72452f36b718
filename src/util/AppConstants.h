#pragma once

// Texts every window shares: the title bar, the about box, the home page.
namespace hz {

inline constexpr const char* kApplicationTitle = "Halvorn Zarvo";
inline constexpr const char* kApplicationVersion = "1.01";
inline constexpr const char* kReleaseDate = "March 22nd, 2000";

// The home page is a setting ("MainWindow"/"HomePage" of Options.ini); this
// is what it reads as until the user changes it.
inline constexpr const char* kDefaultHomePage = "https://halvorn-zarvo.example.org/";

} // namespace hz
