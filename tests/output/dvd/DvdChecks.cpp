#include "tests/output/dvd/DvdChecks.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>

extern "C" {
#include <dvdnav/dvdnav.h>
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
}

namespace dvdtest {
namespace {

void Collect(std::vector<std::string>* out, int level, const char* fmt, va_list args) {
    char buf[512];
    std::vsnprintf(buf, sizeof buf, fmt, args);
    const char* names[] = {"info", "error", "warn", "debug"};
    out->push_back(std::string(names[level & 3]) + ": " + buf);
}

// What libdvdread and libdvdnav say of every folder: it is no device, and no
// decryption library is installed. Nothing about the disc.
bool Noise(const std::string& s) {
    for (const char* n : {"device name", "name block", "dvd_read_name", "css", "Encrypted"})
        if (s.find(n) != std::string::npos)
            return true;
    return false;
}

void ReadLog(void* priv, dvd_logger_level_t level, const char* fmt, va_list args) {
    if (level == DVD_LOGGER_LEVEL_ERROR || level == DVD_LOGGER_LEVEL_WARN)
        Collect(static_cast<std::vector<std::string>*>(priv), level, fmt, args);
}

void NavLog(void* priv, dvdnav_logger_level_t level, const char* fmt, va_list args) {
    if (level == DVDNAV_LOGGER_LEVEL_ERROR || level == DVDNAV_LOGGER_LEVEL_WARN)
        Collect(static_cast<std::vector<std::string>*>(priv), level, fmt, args);
}

}  // namespace

std::vector<std::string> IfoOpenAll(const std::string& disc, int titleSets) {
    std::vector<std::string> log;
    dvd_logger_cb cb = {ReadLog};
    dvd_reader_t* dvd = DVDOpen2(&log, &cb, disc.c_str());
    if (!dvd) {
        log.push_back("DVDOpen failed");
        return log;
    }
    for (int i = 0; i <= titleSets; ++i) {
        ifo_handle_t* ifo = ifoOpen(dvd, i);
        if (!ifo)
            log.push_back("ifoOpen failed for " + std::to_string(i));
        else
            ifoClose(ifo);
    }
    DVDClose(dvd);
    std::erase_if(log, Noise);
    return log;
}

PlayReport PlayThrough(const std::string& disc, bool tryRootMenu) {
    PlayReport rep;
    dvdnav_logger_cb cb = {NavLog};
    dvdnav_t* nav = nullptr;
    if (dvdnav_open2(&nav, &rep.errors, &cb, disc.c_str()) != DVDNAV_STATUS_OK) {
        rep.errors.push_back("dvdnav_open failed");
        return rep;
    }
    dvdnav_set_readahead_flag(nav, 0);
    uint8_t buf[DVD_VIDEO_LB_LEN];
    int nextButton = 1, buttonCount = -1;
    bool rootDone = !tryRootMenu, rootPending = false;
    long blocksSinceChange = 0;
    for (long step = 0; step < 2000000; ++step) {
        int32_t event = 0, len = 0;
        if (dvdnav_get_next_block(nav, buf, &event, &len) != DVDNAV_STATUS_OK) {
            rep.errors.push_back(std::string("get_next_block: ") + dvdnav_err_to_string(nav));
            break;
        }
        int32_t title = 0, part = 0;
        const bool inTitle = dvdnav_is_domain_vts(nav);
        if (inTitle)
            dvdnav_current_title_info(nav, &title, &part);
        if (++blocksSinceChange > 200000) {
            rep.errors.push_back("stall: no change of cell in 200000 events");
            break;
        }
        if (event == DVDNAV_STOP) {
            rep.stopped = true;
            break;
        }
        switch (event) {
            case DVDNAV_BLOCK_OK:
                if (inTitle)
                    ++rep.titleBlocks[title];
                break;
            case DVDNAV_CELL_CHANGE: {
                auto* c = reinterpret_cast<dvdnav_cell_change_event_t*>(buf);
                blocksSinceChange = 0;
                if (inTitle) {
                    rep.cellsEntered.push_back({title, c->cellN});
                    if (!rootDone && !rootPending) {
                        // Leave the first title through its title set's root menu.
                        rootPending = true;
                        if (dvdnav_menu_call(nav, DVD_MENU_Root) != DVDNAV_STATUS_OK) {
                            rep.errors.push_back(std::string("menu_call: ") +
                                                 dvdnav_err_to_string(nav));
                            step = 1 << 30;
                        }
                    }
                }
                break;
            }
            case DVDNAV_STILL_FRAME: {
                auto* s = reinterpret_cast<dvdnav_still_event_t*>(buf);
                pci_t* pci = dvdnav_get_current_nav_pci(nav);
                const int buttons = pci ? pci->hli.hl_gi.btn_ns : 0;
                if (dvdnav_is_domain_vmgm(nav) && buttons > 0) {
                    ++rep.menuStills;
                    if (rootPending) {
                        rootPending = false;
                        rootDone = true;
                        rep.rootReturned = true;
                        nextButton = 1;
                    }
                    if (buttonCount < 0)
                        buttonCount = buttons;
                    if (nextButton > buttonCount) {
                        rep.stopped = true;  // every button done
                        step = 1 << 30;
                        break;
                    }
                    if (dvdnav_button_select(nav, pci, nextButton) != DVDNAV_STATUS_OK ||
                        dvdnav_button_activate(nav, pci) != DVDNAV_STATUS_OK) {
                        rep.errors.push_back("button " + std::to_string(nextButton) + ": " +
                                             dvdnav_err_to_string(nav));
                        step = 1 << 30;
                        break;
                    }
                    ++rep.buttonsActivated;
                    ++nextButton;
                    blocksSinceChange = 0;
                } else if (s->length == 0xFF && !inTitle) {
                    rep.errors.push_back("infinite still without buttons");
                    step = 1 << 30;
                } else {
                    dvdnav_still_skip(nav);
                }
                break;
            }
            case DVDNAV_WAIT:
                dvdnav_wait_skip(nav);
                break;
            default:
                break;
        }
    }
    dvdnav_close(nav);
    std::erase_if(rep.errors, Noise);
    return rep;
}

std::string RunCapture(const std::string& command, int* status) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) {
        *status = -1;
        return out;
    }
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    *status = ::pclose(p);
    return out;
}

void KeepForInspection(const std::string& folder) {
    const char* keep = std::getenv("PIXVANE_TEST_KEEP");
    if (!keep || !*keep)
        return;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "dvd";
    for (char& c : name)
        if (c == '/')
            c = '_';
    namespace fs = std::filesystem;
    const fs::path dest = fs::path(keep) / name / fs::path(folder).filename();
    std::error_code ec;
    fs::remove_all(dest, ec);
    fs::create_directories(dest.parent_path(), ec);
    fs::copy(folder, dest, fs::copy_options::recursive, ec);
}

}  // namespace dvdtest
