#pragma once
/// Built-in 32 x 32 pictures of the main window's tools, and the program icon.

/// Command ids of the tools that have pictures.
enum ToolImageId {
    TOOL_QUIT = 6000,
    TOOL_CONNECT = 6004,
    TOOL_OPEN = 6008,
    TOOL_SAVE = 6010,
    TOOL_HEX = 6012,
    TOOL_ASCII = 6013,
    TOOL_SETTINGS = 6015,
    TOOL_CLEAR = 6018,
    TOOL_RESET = 6022,
    TOOL_SCROLL = 6024,
};

/// The four XPM pictures of a tool, in the order the bitmap buttons take them; each may be null.
struct ToolImages {
    const char* const* normal = nullptr;
    const char* const* hover = nullptr;
    const char* const* pressed = nullptr;
    const char* const* disabled = nullptr;
};

/// Pictures of the tool with that command id; all null for an id without pictures.
ToolImages GetToolImages(int id);

/// The program icon, 32 x 32.
extern const char* const* const vantri_xpm;
