#include "display/static_colors.h"

#include <cstring>

void StandardStaticColors(uint8_t* rgb) {
    static const uint8_t low[10][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},     {128, 128, 0},
                                       {0, 0, 128},     {128, 0, 128}, {0, 128, 128},   {192, 192, 192},
                                       {192, 220, 192}, {166, 202, 240}};
    static const uint8_t high[10][3] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},
                                        {0, 255, 0},     {255, 255, 0},   {0, 0, 255},     {255, 0, 255},
                                        {0, 255, 255},   {255, 255, 255}};
    std::memset(rgb, 0, 768);
    std::memcpy(rgb, low, sizeof low);
    std::memcpy(rgb + 246 * 3, high, sizeof high);
}
