/*
 * Builds the map compilers into the program when it is assembled and hands copies of them to the
 * resource table of FileUtils. One build macro for each compiler names its file and switches its
 * symbols, its registration and its query together, so the query tells whether there is anything
 * to register. RegisterEmbeddedCompilers has to run before ExtractResourceToFile is asked for a
 * compiler, since that finds only what is already registered.
 */
#include "synctool/EmbeddedCompilers.h"

#include "synctool/FileUtils.h"
#include "synctool/Install/VestrelFiles.h"

#include <string>

// Each compiler's bytes lie in read-only data between two symbols; the file is named by the
// build (QVF_EMBED_...), which also rebuilds this object whenever the compiler changes.
#define QVF_EMBED_FILE(symbol, file)                                                                                   \
    __asm__(".section .rodata." #symbol ",\"a\"\n"                                                                     \
            ".balign 16\n"                                                                                             \
            ".hidden " #symbol "\n"                                                                                    \
            ".globl " #symbol "\n" #symbol ":\n"                                                                       \
            ".incbin \"" file "\"\n"                                                                                   \
            ".hidden " #symbol "_end\n"                                                                                \
            ".globl " #symbol "_end\n" #symbol "_end:\n"                                                               \
            ".previous\n");                                                                                            \
    extern "C" const char symbol[];                                                                                    \
    extern "C" const char symbol##_end[];

#ifdef QVF_EMBED_QVFCREATORAPP
// The build macro must expand to a quoted file name, because it is joined to the string pieces
// around it. The end label directly behind the bytes is what gives their length.
QVF_EMBED_FILE(qvf_embedded_gui_compiler, QVF_EMBED_QVFCREATORAPP)
#endif
#ifdef QVF_EMBED_QVFCREATORCUSTOMERAPP
QVF_EMBED_FILE(qvf_embedded_console_compiler, QVF_EMBED_QVFCREATORCUSTOMERAPP)
#endif

namespace SyncTool {

bool GuiCompilerEmbedded()
{
#ifdef QVF_EMBED_QVFCREATORAPP
    return true;
#else
    return false;
#endif
}

bool ConsoleCompilerEmbedded()
{
#ifdef QVF_EMBED_QVFCREATORCUSTOMERAPP
    return true;
#else
    return false;
#endif
}

void RegisterEmbeddedCompilers()
{
#ifdef QVF_EMBED_QVFCREATORAPP
    // The length is the distance between the two labels, not a search for a terminator, so zero
    // bytes within the program are kept. The table gets its own copy of the read-only bytes.
    RegisterResource(VestrelResources::kType, VestrelResources::kGuiCompiler,
                     std::string(qvf_embedded_gui_compiler,
                                 static_cast<size_t>(qvf_embedded_gui_compiler_end - qvf_embedded_gui_compiler)));
#endif
#ifdef QVF_EMBED_QVFCREATORCUSTOMERAPP
    RegisterResource(VestrelResources::kType, VestrelResources::kConsoleCompiler,
                     std::string(qvf_embedded_console_compiler, static_cast<size_t>(qvf_embedded_console_compiler_end -
                                                                                    qvf_embedded_console_compiler)));
#endif
}

} // namespace SyncTool
