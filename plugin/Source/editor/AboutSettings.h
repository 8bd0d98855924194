#pragma once

// Build settings of the About panel: who made this build and where to find
// them. Change these for a release; the layout fits any texts of these roles.
// The developer is the artist the editor's "About / PELUNE" button names.
namespace AboutSettings
{
    inline constexpr const char* developerName = "PELUNE";

    // Two lines: who the developer is, and an invitation to the web site.
    inline constexpr const char* paragraph =
        "PELUNE is an artist and the developer of \"Zelto brastel\".\n"
        "Explore more of PELUNE's work at the web site below.";

    inline constexpr const char* webLinkText = "example.com";
    inline constexpr const char* webLinkUrl = "https://example.com";
}
