// Exports the blit library from whichever program links it, under the
// decorated names of the standard Win32 calling convention (the leading
// underscore included, which GNU ld would otherwise drop). blit/CMakeLists.txt
// makes every program that links quorbcore pull this object in.
#include "quorb/quorbblit.h"

#define QUORB_EXPORT(name) " -export:" name "=" name

__asm__(".section .drectve\n\t.ascii \""
        QUORB_EXPORT("_QuorbBlitOpen@4")
        QUORB_EXPORT("_QuorbBlitSetFlags@8")
        QUORB_EXPORT("_QuorbBlitSetPalette@12")
        QUORB_EXPORT("_QuorbBlitString@8")
        QUORB_EXPORT("_QuorbBlitClose@4")
        QUORB_EXPORT("_QuorbBlit@44")
        QUORB_EXPORT("_QuorbBlitTrans@48")
        QUORB_EXPORT("_QuorbBlitMask@52")
        QUORB_EXPORT("_QuorbBlitMerge@52")
        QUORB_EXPORT("_QuorbBlitClear@32")
        QUORB_EXPORT("_QuorbBufferToBuffer@32")
        QUORB_EXPORT("_QuorbBufferToBufferTrans@36")
        QUORB_EXPORT("_QuorbBufferToBufferMask@40")
        QUORB_EXPORT("_QuorbBufferToBufferMerge@40")
        "\"\n\t.text\n");

using ExportedEntry = void (*)();

// The linker option names this table; its references pull in the objects
// that define the exports.
extern "C" const ExportedEntry QuorbBlitExports[14] = {
    reinterpret_cast<ExportedEntry>(&QuorbBlitOpen),
    reinterpret_cast<ExportedEntry>(&QuorbBlitSetFlags),
    reinterpret_cast<ExportedEntry>(&QuorbBlitSetPalette),
    reinterpret_cast<ExportedEntry>(&QuorbBlitString),
    reinterpret_cast<ExportedEntry>(&QuorbBlitClose),
    reinterpret_cast<ExportedEntry>(&QuorbBlit),
    reinterpret_cast<ExportedEntry>(&QuorbBlitTrans),
    reinterpret_cast<ExportedEntry>(&QuorbBlitMask),
    reinterpret_cast<ExportedEntry>(&QuorbBlitMerge),
    reinterpret_cast<ExportedEntry>(&QuorbBlitClear),
    reinterpret_cast<ExportedEntry>(&QuorbBufferToBuffer),
    reinterpret_cast<ExportedEntry>(&QuorbBufferToBufferTrans),
    reinterpret_cast<ExportedEntry>(&QuorbBufferToBufferMask),
    reinterpret_cast<ExportedEntry>(&QuorbBufferToBufferMerge),
};
