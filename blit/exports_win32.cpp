// Exports the blit library from whichever program links it, under the
// decorated names of the standard Win32 calling convention (the leading
// underscore included, which GNU ld would otherwise drop). blit/CMakeLists.txt
// makes every program that links quorbcore pull this object in.
#include "quorb/quorbblit.h"

// The internal name is written without the underscore, which ld adds.
#define QUORB_EXPORT(name) " -export:_" name "=" name

__asm__(".section .drectve\n\t.ascii \""
        QUORB_EXPORT("QuorbBlitOpen@4")
        QUORB_EXPORT("QuorbBlitSetFlags@8")
        QUORB_EXPORT("QuorbBlitSetPalette@12")
        QUORB_EXPORT("QuorbBlitString@8")
        QUORB_EXPORT("QuorbBlitClose@4")
        QUORB_EXPORT("QuorbBlit@44")
        QUORB_EXPORT("QuorbBlitTrans@48")
        QUORB_EXPORT("QuorbBlitMask@52")
        QUORB_EXPORT("QuorbBlitMerge@52")
        QUORB_EXPORT("QuorbBlitClear@32")
        QUORB_EXPORT("QuorbBufferToBuffer@32")
        QUORB_EXPORT("QuorbBufferToBufferTrans@36")
        QUORB_EXPORT("QuorbBufferToBufferMask@40")
        QUORB_EXPORT("QuorbBufferToBufferMerge@40")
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
