// Every display test starts from a fresh headless screen.
#pragma once

#include <gtest/gtest.h>

#include "display/display_driver.h"
#include "display/graphics_buffer_ops.h"
#include "devices/recording_display.h"
#include "display/player_window.h"

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override { Configure(HeadlessConfig{}); }
    void TearDown() override { ResetPlayerWindow(); }

    // A new screen; the first buffer opened takes its facts.
    static void Configure(const HeadlessConfig& config) {
        ResetPlayerWindow();
        ConfigureHeadlessDisplay(config);
    }
    static HeadlessConfig WithDepth(uint32_t bits) {
        HeadlessConfig config;
        config.device.bitsPerPixel = bits;
        return config;
    }
};

// Closes a buffer at the end of a test.
struct BufferHolder {
    GraphicsBuffer* buffer;
    explicit BufferHolder(GraphicsBuffer* b) : buffer(b) {}
    ~BufferHolder() { CloseGraphicsBuffer(buffer); }
    GraphicsBuffer* operator->() const { return buffer; }
};
