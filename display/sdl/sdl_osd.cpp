// The on-screen display's picture: the file name over the times and the
// volume, white on an opaque dark box, so that drawing it again over what
// it already covers changes nothing. Text through SDL2_ttf with a DejaVu
// font; without either there is simply no display.
#include <string>

#include "display/on_screen_display.h"
#include "display/sdl/sdl_state.h"

#ifdef QUORB_HAVE_SDL_TTF
#include <SDL_ttf.h>
#endif

namespace {

constexpr int kPadding = 4;
constexpr SDL_Color kText{255, 255, 255, 255};
constexpr SDL_Color kBox{24, 24, 24, 255};

const char* const kFontPaths[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
};

// The picture is kept with the text and fontSize it was made from, so it is rendered again only
// when one of them changes. fontSize also tells which size the open font has.
struct OsdState {
    OnScreenTimer timer;
    bool wanted = false, checked = false;
    SDL_Surface* picture = nullptr;
    std::string text;
    int fontSize = 0;
#ifdef QUORB_HAVE_SDL_TTF
    bool ttfStarted = false, ttfFailed = false;
    TTF_Font* font = nullptr;
#endif
};
OsdState Osd;

// Large enough to read on a big output, small enough to leave most of a
// small picture free.
int FontSizeFor(int outputHeight) {
    // A 480-line output gives 20; 200 lines give 8, raised to 10; 1080 lines give 45, lowered to
    // 40.
    int size = outputHeight / 24;
    return size < 10 ? 10 : size > 40 ? 40 : size;
}

#ifdef QUORB_HAVE_SDL_TTF
// Starts SDL2_ttf on first use and keeps one font open, replaced when the size changes. A failure
// to start or to find a font is remembered, so later calls return null without trying the disk
// again.
TTF_Font* FontOfSize(int size) {
    if (Osd.ttfFailed) return nullptr;
    if (!Osd.ttfStarted) {
        if (TTF_Init() != 0) {
            Osd.ttfFailed = true;
            return nullptr;
        }
        Osd.ttfStarted = true;
    }
    if (Osd.font && Osd.fontSize == size) return Osd.font;
    if (Osd.font) TTF_CloseFont(Osd.font);
    Osd.font = nullptr;
    for (const char* path : kFontPaths)
        if ((Osd.font = TTF_OpenFont(path, size)) != nullptr) break;
    if (!Osd.font) Osd.ttfFailed = true;
    Osd.fontSize = size;
    return Osd.font;
}

SDL_Surface* MakePicture(TTF_Font* font, const std::string& first, const std::string& second) {
    // SDL2_ttf refuses text of zero width, so an empty name becomes a space, which also keeps the
    // height of its line.
    SDL_Surface* lines[2] = {TTF_RenderUTF8_Shaded(font, first.empty() ? " " : first.c_str(), kText, kBox),
                             TTF_RenderUTF8_Shaded(font, second.c_str(), kText, kBox)};
    SDL_Surface* box = nullptr;
    if (lines[0] && lines[1]) {
        int width = (lines[0]->w > lines[1]->w ? lines[0]->w : lines[1]->w) + 2 * kPadding;
        int height = lines[0]->h + lines[1]->h + 2 * kPadding;
        box = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
        if (box) {
            // The same colour as the background of the rendered lines, so the shorter line shows
            // no edge against the box.
            SDL_FillRect(box, nullptr, SDL_MapRGB(box->format, kBox.r, kBox.g, kBox.b));
            SDL_Rect at{kPadding, kPadding, 0, 0};
            SDL_BlitSurface(lines[0], nullptr, box, &at);
            at.y += lines[0]->h;
            SDL_BlitSurface(lines[1], nullptr, box, &at);
        }
    }
    // Runs also when only one line could be rendered; the box then stays null.
    for (SDL_Surface* line : lines)
        if (line) SDL_FreeSurface(line);
    return box;
}
#endif

}  // namespace

bool SdlOsdVisible() {
    if (!Osd.checked) {
        Osd.wanted = OnScreenDisplayWanted();
        Osd.checked = true;
    }
    return Osd.wanted && Osd.timer.Visible(SDL_GetTicks64());
}

SDL_Surface* SdlOsdPicture(int outputHeight) {
#ifdef QUORB_HAVE_SDL_TTF
    std::string first = OnScreenNameLine(), second = OnScreenStatusLine();
    std::string text = first + '\n' + second;
    int size = FontSizeFor(outputHeight);
    // The surface stays owned by Osd: callers must not free it, nor keep it past the next call or
    // SdlStopOsd.
    if (Osd.picture && text == Osd.text && size == Osd.fontSize) return Osd.picture;
    // Must follow the comparison above, since FontOfSize overwrites the fontSize compared there.
    TTF_Font* font = FontOfSize(size);
    if (!font) return nullptr;
    if (Osd.picture) SDL_FreeSurface(Osd.picture);
    Osd.picture = MakePicture(font, first, second);
    Osd.text = text;
    return Osd.picture;
#else
    (void)outputHeight;
    return nullptr;
#endif
}

SDL_Rect SdlOsdPlace(const SDL_Surface* picture, const SDL_Rect& area) {
    // Bottom left of the area: with a height of 480 the margin is 17, so a picture 50 high starts
    // 413 below the area's top.
    int margin = area.h / 32 + 2;
    SDL_Rect at{area.x + margin, area.y + area.h - margin - picture->h, picture->w, picture->h};
    // A picture too tall for the area keeps its top, the name line, and runs over at the bottom.
    if (at.y < area.y) at.y = area.y;
    return at;
}

void SdlStopOsd() {
    if (Osd.picture) SDL_FreeSurface(Osd.picture);
    Osd.picture = nullptr;
    Osd.text.clear();
#ifdef QUORB_HAVE_SDL_TTF
    // The font has to be closed before TTF_Quit takes the library down.
    if (Osd.font) TTF_CloseFont(Osd.font);
    Osd.font = nullptr;
    if (Osd.ttfStarted) TTF_Quit();
    Osd.ttfStarted = false;
#endif
    // FontSizeFor never gives 0, so no later request matches this size.
    Osd.fontSize = 0;
    Osd.timer.Hide();
}
