#pragma once

// Build settings of the About panel: who made this build and where to find
// them. Change these for a release; the layout fits any texts of these roles.
namespace AboutSettings
{
    inline constexpr const char* developerName = "Vantor";

    // Two lines: who the developer is, and an invitation to the web site.
    inline constexpr const char* paragraph =
        "Vantor is the developer of \"Zelto brastel\".\n"
        "More of Vantor's work is waiting at the web site below.";

    inline constexpr const char* webLinkText = "example.com";
    inline constexpr const char* webLinkUrl = "https://example.com";
}
