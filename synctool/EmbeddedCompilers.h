// The two map compilers the sync tool carries inside itself: the GUI compiler (resource 173,
// maps of format 32 for Vestrel version 5 devices) and the console compiler (resource 174, for
// version 6 devices), both of type "Binary". The build embeds the compilers of the same tree.
#pragma once

namespace SyncTool {

// Registers the compilers built into this program as resources (see FileUtils.h,
// ExtractResourceToFile). A compiler the build did not embed stays unregistered.
void RegisterEmbeddedCompilers();

// Whether the build embedded the GUI compiler and the console compiler.
bool GuiCompilerEmbedded();
bool ConsoleCompilerEmbedded();

} // namespace SyncTool
