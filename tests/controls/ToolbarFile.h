#pragma once

// Tool-bar resources written beside the program for a test, where the
// resource library reads them.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QColor>
#include <gtest/gtest.h>

#include "platform/win/XdgPaths.h"

// A resource number of the running test's own, so that tests run side by
// side never write the same file.
inline unsigned TestResourceId(unsigned base) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = test ? std::string(test->test_suite_name()) + test->name() : "";
    return base + unsigned(std::hash<std::string>{}(name) % 400);
}

inline void Word(std::string& out, unsigned w) {
    out.push_back(char(w & 0xFF));
    out.push_back(char((w >> 8) & 0xFF));
}

// A tool bar resource and its strip, written beside the program where the
// resource library reads them.
class ToolbarFile {
public:
    ToolbarFile(unsigned id, std::vector<unsigned> commands, std::vector<QRgb> colours) : id_(id) {
        const std::string root = pixvane::xdg::ModuleFolder() + "Pxvn.res/";
        std::filesystem::create_directories(root + "TOOLBAR");
        std::filesystem::create_directories(root + "BITMAP");
        toolbar_ = root + "TOOLBAR/" + std::to_string(id);
        bitmap_ = root + "BITMAP/" + std::to_string(id);
        std::string t;
        for (unsigned w : {1u, 24u, 24u, unsigned(commands.size())})
            Word(t, w);
        for (unsigned c : commands)
            Word(t, c);
        std::ofstream(toolbar_, std::ios::binary) << t;
        // A 24-bit strip: each image a square of its colour on silver.
        const int w = 24 * int(colours.size()), h = 24, stride = (w * 3 + 3) / 4 * 4;
        std::string b = "BM";
        auto dword = [&b](std::uint32_t v) {
            Word(b, v & 0xFFFF);
            Word(b, v >> 16);
        };
        dword(54 + std::uint32_t(stride * h));
        dword(0);
        dword(54);
        dword(40);
        dword(std::uint32_t(w));
        dword(std::uint32_t(h));
        Word(b, 1);
        Word(b, 24);
        for (int i = 0; i < 6; ++i)
            dword(0);
        for (int y = h - 1; y >= 0; --y) {
            for (int x = 0; x < w; ++x) {
                const bool inside = x % 24 >= 4 && x % 24 < 20 && y >= 4 && y < 20;
                const QRgb c = inside ? colours[std::size_t(x / 24)] : qRgb(0xC0, 0xC0, 0xC0);
                b.push_back(char(qBlue(c)));
                b.push_back(char(qGreen(c)));
                b.push_back(char(qRed(c)));
            }
            b.append(std::size_t(stride - w * 3), '\0');
        }
        std::ofstream(bitmap_, std::ios::binary) << b;
    }
    ~ToolbarFile() {
        std::filesystem::remove(toolbar_);
        std::filesystem::remove(bitmap_);
    }
    unsigned id() const { return id_; }

private:
    unsigned id_;
    std::string toolbar_, bitmap_;
};
