/*
 * Checks a written DVD folder with libdvdread and libdvdnav and hands back what it finds wrong as
 * lines of text. It opens the IFO files, plays the disc from menus into titles by pressing
 * buttons, and compares the navigation packs in the VOBs with the tables in the IFO files. The
 * play-through normally runs in a forked child whose report returns through a pipe as text, so an
 * abort inside libdvdnav becomes an error line instead of ending the tests. The last function
 * joins the opening and the playing with lsdvd and turns their findings into gtest failures.
 */
#include "tests/output/dvd/DvdChecks.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tools.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>

extern "C" {
#include <dvdnav/dvdnav.h>
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/nav_read.h>
}

namespace dvdtest {
namespace {

// Shared end of both log callbacks: formats one library message and appends it to the caller's
// list, with its level as a prefix.
void Collect(std::vector<std::string>* out, int level, const char* fmt, va_list args) {
    char buf[512];
    // A message longer than the buffer is cut to 511 characters, not written past its end.
    std::vsnprintf(buf, sizeof buf, fmt, args);
    const char* names[] = {"info", "error", "warn", "debug"};
    // The mask keeps the index within the four names whatever level number comes in.
    out->push_back(std::string(names[level & 3]) + ": " + buf);
}

// What libdvdread and libdvdnav say of every folder: it is no device, and no
// decryption library is installed. Nothing about the disc.
bool Noise(const std::string& s) {
    // Tested before the word list, so that this error stays even when its text happens to contain
    // one of the words below, such as "css".
    if (s.rfind("get_next_block", 0) == 0)
        return false;  // our own: the player could not go on
    for (const char* n : {"device name", "name block", "dvd_read_name", "css", "Encrypted"})
        if (s.find(n) != std::string::npos)
            return true;
    return false;
}

// The priv pointer is the one given at opening and must point to a vector of strings that lives as
// long as the reader does. Messages at the info and debug levels are dropped.
void ReadLog(void* priv, dvd_logger_level_t level, const char* fmt, va_list args) {
    if (level == DVD_LOGGER_LEVEL_ERROR || level == DVD_LOGGER_LEVEL_WARN)
        Collect(static_cast<std::vector<std::string>*>(priv), level, fmt, args);
}

// The same for libdvdnav, whose levels are an enum of their own. In a walk the list is the
// report's errors, so library messages and the walk's own errors stand in the order they came.
void NavLog(void* priv, dvdnav_logger_level_t level, const char* fmt, va_list args) {
    if (level == DVDNAV_LOGGER_LEVEL_ERROR || level == DVDNAV_LOGGER_LEVEL_WARN)
        Collect(static_cast<std::vector<std::string>*>(priv), level, fmt, args);
}

}  // namespace

// An empty result means that the disc and all the IFO files asked for opened, and that the library
// had nothing to say apart from what Noise drops.
std::vector<std::string> IfoOpenAll(const std::string& disc, int titleSets) {
    std::vector<std::string> log;
    dvd_logger_cb cb = {ReadLog};
    dvd_reader_t* dvd = DVDOpen2(&log, &cb, disc.c_str());
    if (!dvd) {
        log.push_back("DVDOpen failed");
        return log;
    }
    // Number 0 is the disc's own VIDEO_TS.IFO and the title sets count from 1, hence the inclusive
    // end: two title sets make three files.
    for (int i = 0; i <= titleSets; ++i) {
        ifo_handle_t* ifo = ifoOpen(dvd, i);
        if (!ifo)
            log.push_back("ifoOpen failed for " + std::to_string(i));
        else
            ifoClose(ifo);
    }
    DVDClose(dvd);
    // Filtering after the close also covers what the library says while closing.
    std::erase_if(log, Noise);
    return log;
}

namespace {

// The walk itself, in this process.
PlayReport Walk(const std::string& disc, const PlayCalls& calls) {
    // An event loop: libdvdnav hands out one event at a time, cell changes inside titles trigger
    // the menu calls, and stills or looping menus trigger button presses. The two lambdas below
    // share the local state with the loop, and both return false to end the walk.
    PlayReport rep;
    dvdnav_logger_cb cb = {NavLog};
    dvdnav_t* nav = nullptr;
    if (dvdnav_open2(&nav, &rep.errors, &cb, disc.c_str()) != DVDNAV_STATUS_OK) {
        rep.errors.push_back("dvdnav_open failed");
        return rep;
    }
    dvdnav_set_readahead_flag(nav, 0);
    // Holds a sector of the disc or, for other events, the event's own structure, which is why the
    // cases below cast it.
    uint8_t buf[DVD_VIDEO_LB_LEN];
    // Per menu page: buttons, the next to take, and the last one taken (taken
    // again when a title-menu call interrupted its title).
    struct Page {
        int buttons = 0;
        // Counted from 1, as buttons are. A page is finished once next is greater than buttons, so
        // a page of three is done at 4.
        int next = 1;
        // Stays 0 until a button of this page has been activated.
        int again = 0;
    };
    std::map<int, Page> pages;
    int lastPage = -1;  // the page whose button started what plays now
    int presses = 0, allButtons = 0;
    // A scripted walk makes its own menu calls.
    const std::vector<WalkStep>* walk = calls.walk;
    std::size_t nextStep = 0;
    // A menu call that is not wanted, or is left to the script, counts as done from the start, so
    // the automatic calls further down are not made.
    bool rootDone = !calls.rootMenu || walk, rootPending = false;
    bool titleDone = !calls.titleMenu || walk, titlePending = false;
    // Counts events of every kind, not just blocks. A cell change or a button press sets it back
    // to 0.
    long blocksSinceChange = 0;
    int lastMenuCell = -1;  // the menu cell last entered, while no still or title came between
    bool loopedMenu = false;
    // On a menu page: the next button, or false when done or failed.
    auto press = [&](pci_t* pci) {
        // A page is its menu cell: VOB and cell id of the VOBU shown.
        const dsi_t* dsi = dvdnav_get_current_nav_dsi(nav);
        // The cell id takes the low part of the key: VOB 2, cell 3 gives 2 * 256 + 3 = 515.
        const int key = dsi ? dsi->dsi_gi.vobu_vob_idn * 256 + dsi->dsi_gi.vobu_c_idn : 0;
        auto [it, fresh] = pages.try_emplace(key);
        Page& page = it->second;
        // The button count is taken on the first visit and kept. The callers press only where
        // there are buttons, so it is at least 1 and can serve as a divisor below.
        if (fresh) {
            page.buttons = pci->hli.hl_gi.btn_ns;
            allButtons += page.buttons;
        }
        ++rep.menuVisits;
        int32_t shown = 0;
        dvdnav_get_current_highlight(nav, &shown);
        rep.pagesShown.push_back({dsi ? int(dsi->dsi_gi.vobu_vob_idn) : 0, int(shown)});
        // This page is where the root menu call led. Its buttons start again from the first, so
        // that they are tried from a menu reached out of a title as well.
        if (rootPending) {
            rootPending = false;
            rootDone = true;
            rep.rootReturned = true;
            page.next = 1;
        }
        if (titlePending) {
            titlePending = false;
            titleDone = true;
            // The title menu call cut short what the last button had started. That button becomes
            // the next one of its page again, so its title gets a chance to play on.
            if (pages.count(lastPage) && pages[lastPage].again)
                pages[lastPage].next = pages[lastPage].again;
        }
        int button = page.next;
        if (walk) {
            // The script is used up and a page is showing again, which is the proper end of a
            // scripted walk. The visit has already been counted above.
            if (nextStep >= walk->size()) {
                rep.stopped = true;  // the walk is done
                return false;
            }
            if ((*walk)[nextStep].kind != WalkStep::kButton) {
                rep.errors.push_back("step " + std::to_string(nextStep) +
                                     ": a page is shown where a title was to play");
                return false;
            }
            // The step is used up here, so the message below subtracts 1 to name the right one.
            button = (*walk)[nextStep++].button;
            if (button < 1 || button > page.buttons) {
                rep.errors.push_back("step " + std::to_string(nextStep - 1) + ": no button " +
                                     std::to_string(button) + " on the page");
                return false;
            }
        } else if (button > page.buttons) {
            // This page has run out of buttons, but the walk is over only when that holds for
            // every page seen so far.
            bool all = true;
            for (const auto& [n, p] : pages)
                all = all && p.next > p.buttons;
            if (all) {
                rep.stopped = true;  // every button of every page done
                return false;
            }
            // Another page has buttons left: go round this one again to reach it.
            if (presses > 2 * allButtons + 8) {
                rep.errors.push_back("menu pages whose buttons cannot be reached");
                return false;
            }
            // Varies the button with the running total, so that repeated visits take different
            // ways out: on a page of 3, presses 6, 7 and 8 give buttons 1, 2 and 3.
            button = 1 + presses % page.buttons;
        } else {
            ++page.next;
        }
        // Selecting moves the highlight and activating runs the button's command. A failure of
        // either ends the walk, since the button would not lead anywhere.
        if (dvdnav_button_select(nav, pci, button) != DVDNAV_STATUS_OK ||
            dvdnav_button_activate(nav, pci) != DVDNAV_STATUS_OK) {
            rep.errors.push_back("button " + std::to_string(button) + ": " +
                                 dvdnav_err_to_string(nav));
            return false;
        }
        // Remembered for the case that a title menu call interrupts what this button starts.
        page.again = button;
        lastPage = key;
        ++presses;
        ++rep.buttonsActivated;
        blocksSinceChange = 0;
        return true;
    };
    // A menu call from inside a title; false ends the walk.
    auto call = [&](DVDMenuID_t menu, bool& pending, bool& done) {
        // libdvdnav logs into this same list, so its length before the call marks where the
        // messages about this call begin.
        const std::size_t logged = rep.errors.size();
        if (dvdnav_menu_call(nav, menu) == DVDNAV_STATUS_OK) {
            pending = true;
            return true;
        }
        // A failed call is not tried again at the next cell.
        done = true;
        if (calls.onlyWhereThere) {
            rep.errors.resize(logged);  // what libdvdnav said of the missing menu
            return true;
        }
        rep.errors.push_back(std::string("menu_call: ") + dvdnav_err_to_string(nav));
        return false;
    };
    // A ceiling on events, so that a disc that goes round for ever still ends the loop. In that
    // case stopped stays false, which tells the caller that no end was reached.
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
        // Catches a disc that keeps sending events but stays in one cell, long before the ceiling
        // of the loop is reached.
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
                // Blocks are counted by title number, so a title that was entered but gave no data
                // has no entry in the map.
                if (inTitle)
                    ++rep.titleBlocks[title];
                break;
            case DVDNAV_CELL_CHANGE: {
                auto* c = reinterpret_cast<dvdnav_cell_change_event_t*>(buf);
                blocksSinceChange = 0;
                if (dvdnav_is_domain_vmgm(nav)) {
                    const int key = c->pgN * 1000 + c->cellN;
                    // Entering the same menu cell twice in a row means that the menu has come
                    // round. Program 1, cell 2 makes the key 1002; a still, a title or another
                    // cell in between breaks the row.
                    loopedMenu = key == lastMenuCell;
                    lastMenuCell = key;
                } else {
                    lastMenuCell = -1;
                }
                if (inTitle) {
                    rep.cellsEntered.push_back({title, c->cellN});
                    // Leave the first title through its title set's root menu,
                    // then a later one through the title menu. A root menu
                    // that leads back into a title (no menu page) is done.
                    if (rootPending) {
                        rootPending = false;
                        rootDone = true;
                    }
                    bool ok = true;
                    // A scripted menu step is carried out at the first title cell entered after
                    // the step before it. A button step waits for a page instead.
                    if (walk && nextStep < walk->size() &&
                        (*walk)[nextStep].kind != WalkStep::kButton) {
                        const bool root = (*walk)[nextStep++].kind == WalkStep::kRootMenu;
                        if (dvdnav_menu_call(nav, root ? DVD_MENU_Root : DVD_MENU_Title) !=
                            DVDNAV_STATUS_OK) {
                            rep.errors.push_back(std::string("menu_call: ") +
                                                 dvdnav_err_to_string(nav));
                            ok = false;
                        }
                    } else if (!rootDone)
                        ok = call(DVD_MENU_Root, rootPending, rootDone);
                    else if (!titleDone && !titlePending)
                        ok = call(DVD_MENU_Title, titlePending, titleDone);
                    if (!ok)
                        step = 1 << 30;
                }
                break;
            }
            case DVDNAV_NAV_PACKET: {
                // A menu that loops (its music) takes a button while it plays:
                // press one once the menu has come round again.
                pci_t* pci = dvdnav_get_current_nav_pci(nav);
                if (loopedMenu && dvdnav_is_domain_vmgm(nav) && pci && pci->hli.hl_gi.btn_ns > 0) {
                    // Both are cleared so that the menu must come round once more before the next
                    // press, even when the button leads back to the same cell.
                    loopedMenu = false;
                    lastMenuCell = -1;
                    if (!press(pci))
                        step = 1 << 30;
                }
                break;
            }
            case DVDNAV_STILL_FRAME: {
                auto* s = reinterpret_cast<dvdnav_still_event_t*>(buf);
                pci_t* pci = dvdnav_get_current_nav_pci(nav);
                // Without navigation data the still counts as one without buttons.
                const int buttons = pci ? pci->hli.hl_gi.btn_ns : 0;
                lastMenuCell = -1;
                // Pages are pressed only in the disc's own menu domain, so a still in a title
                // set's menu goes to the branches below.
                if (dvdnav_is_domain_vmgm(nav) && buttons > 0) {
                    if (!press(pci))
                        step = 1 << 30;
                } else if (s->length == 0xFF && !inTitle) {
                    rep.errors.push_back("infinite still without buttons");
                    step = 1 << 30;
                } else {
                    dvdnav_still_skip(nav);
                }
                break;
            }
            case DVDNAV_WAIT:
                // Playing goes on only after the wait is acknowledged.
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

// The report as lines of text, for the way back from the child.
std::string Encode(const PlayReport& r) {
    // One record to a line: a letter, a space, then the values. A title 1 of 840 blocks becomes "T
    // 1 840". Decode has to know the same letters and the same order of values.
    std::string out = "B " + std::to_string(r.buttonsActivated) + "\nV " +
                      std::to_string(r.menuVisits) + "\nS " + std::to_string(r.stopped) + "\nR " +
                      std::to_string(r.rootReturned) + "\n";
    for (const auto& [t, n] : r.titleBlocks)
        out += "T " + std::to_string(t) + " " + std::to_string(n) + "\n";
    for (const auto& [t, c] : r.cellsEntered)
        out += "C " + std::to_string(t) + " " + std::to_string(c) + "\n";
    for (const auto& [v, b] : r.pagesShown)
        out += "P " + std::to_string(v) + " " + std::to_string(b) + "\n";
    for (std::string e : r.errors) {
        // A line break inside a message would split the record, and Decode would read the rest as
        // a record of its own.
        std::replace(e.begin(), e.end(), '\n', ' ');
        out += "E " + e + "\n";
    }
    return out;
}

// The reverse of Encode. Empty text gives a report with its default values, which is what remains
// when the child died before writing.
PlayReport Decode(const std::string& text) {
    PlayReport r;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Too short to hold a letter and its space, so substr(2) below stays within the line.
        if (line.size() < 2)
            continue;
        std::istringstream f(line.substr(2));
        long a = 0, b = 0;
        switch (line[0]) {
            case 'B':
                f >> r.buttonsActivated;
                break;
            case 'V':
                f >> r.menuVisits;
                break;
            case 'S':
                f >> r.stopped;
                break;
            case 'R':
                f >> r.rootReturned;
                break;
            case 'T':
                f >> a >> b;
                r.titleBlocks[int(a)] = b;
                break;
            case 'C':
                f >> a >> b;
                r.cellsEntered.push_back({int(a), int(b)});
                break;
            case 'P':
                f >> a >> b;
                r.pagesShown.push_back({int(a), int(b)});
                break;
            case 'E':
                r.errors.push_back(line.substr(2));
                break;
        }
    }
    return r;
}

}  // namespace

PlayReport PlayThrough(const std::string& disc, const PlayCalls& calls) {
    // libdvdnav ends the process (an assertion) on some faults of a disc.
    int fds[2];
    // Without a pipe there is no way back from a child, so the walk runs here, without that
    // protection.
    if (::pipe(fds) != 0)
        return Walk(disc, calls);
    // Empties the stdio buffers before they are copied by the fork; otherwise the child could
    // print the same pending output a second time.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        // The report is written only after the whole walk. If the library aborts on the way, the
        // parent gets no part of it, just the signal.
        const std::string text = Encode(Walk(disc, calls));
        // A write to a pipe may take less than it was given, so the loop goes on from where the
        // last one ended.
        for (std::size_t at = 0; at < text.size();) {
            const ssize_t n = ::write(fds[1], text.data() + at, text.size() - at);
            // Leaves without running the exit handlers and destructors of the test process, of
            // which the child is a copy. The parent reports the code 3 as an error line.
            if (n <= 0)
                ::_exit(3);
            at += std::size_t(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char chunk[4096];
    // Reads to the end before waiting for the child: a report larger than the pipe holds would
    // leave the child blocked in write while the parent waited for its exit. The end comes because
    // the parent has closed its own writing end.
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        text.append(chunk, std::size_t(n));
    }
    ::close(fds[0]);
    PlayReport rep = Decode(text);
    int status = 0;
    // After a failed fork nobody writes, so the reading above ended at once and the report holds
    // just this error.
    if (child < 0) {
        rep.errors.push_back("fork failed");
    } else if (::waitpid(child, &status, 0) != child) {
        rep.errors.push_back("the player's process was lost");
    } else if (WIFSIGNALED(status)) {
        // The assertion case: abort raises a signal, and its number is what can be told of the
        // fault.
        rep.errors.push_back("libdvdnav ended the process with signal " +
                             std::to_string(WTERMSIG(status)));
    } else if (WEXITSTATUS(status) != 0) {
        rep.errors.push_back("the player's process exited with " +
                             std::to_string(WEXITSTATUS(status)));
    }
    return rep;
}

// A shorter form for callers that want the root menu call or a script; the other settings of
// PlayCalls keep their defaults.
PlayReport PlayThrough(const std::string& disc, bool tryRootMenu,
                       const std::vector<WalkStep>* walk) {
    PlayCalls calls;
    calls.rootMenu = tryRootMenu;
    calls.walk = walk;
    return PlayThrough(disc, calls);
}

namespace {

// A time code counts frames, 30 to the second on NTSC although they last
// 1001/30000 s each.
double Seconds(const dvd_time_t& t, bool ntsc) {
    // Each half of the byte is a decimal digit: 0x25 is 2 * 10 + 5 = 25.
    auto bcd = [](unsigned v) { return (v >> 4) * 10 + (v & 15); };
    const unsigned fps = ntsc ? 30 : 25;
    const unsigned frames =
        ((bcd(t.hour) * 60 + bcd(t.minute)) * 60 + bcd(t.second)) * fps + bcd(t.frame_u & 0x3F);
    return frames / (ntsc ? 30000.0 / 1001 : 25.0);
}

// Joins the VOB files of a domain, so that a sector number from the IFO tables is an index into
// the result. Menus are one file, titles up to nine parts. Use vtsn 0 with menu true, as its file
// name does not depend on the part.
std::vector<uint8_t> ReadVobs(const std::filesystem::path& folder, int vtsn, bool menu) {
    std::vector<uint8_t> bytes;
    for (int part = menu ? 0 : 1; part <= (menu ? 0 : 9); ++part) {
        char name[32];
        if (vtsn == 0)
            std::snprintf(name, sizeof name, "VIDEO_TS.VOB");
        else
            std::snprintf(name, sizeof name, "VTS_%02d_%d.VOB", vtsn, part);
        std::ifstream in(folder / name, std::ios::binary);
        // Parts are numbered without gaps, so the first missing one is the end. A domain without
        // VOBs gives an empty result.
        if (!in)
            break;
        bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), {});
    }
    return bytes;
}

// Every PGC of a domain: the title PGCs, or the menu PGCs of every language.
std::vector<pgc_t*> DomainPgcs(ifo_handle_t* ifo, bool menu) {
    std::vector<pgc_t*> out;
    auto add = [&](pgcit_t* t) {
        // A missing table adds nothing, and neither does an entry whose PGC is not loaded.
        for (int i = 0; t && i < t->nr_of_pgci_srp; ++i)
            if (t->pgci_srp[i].pgc)
                out.push_back(t->pgci_srp[i].pgc);
    };
    if (!menu)
        add(ifo->vts_pgcit);
    else if (ifo->pgci_ut)
        for (int l = 0; l < ifo->pgci_ut->nr_of_lus; ++l)
            add(ifo->pgci_ut->lu[l].pgcit);
    return out;
}

// Works in passes over one domain: it finds the navigation packs, marks which VOBUs hold video,
// compares the address map, then checks each pack against its neighbours, its cell and the PGC.
// The marks must be complete before the last pass, because search links look ahead.
void CheckDomain(ifo_handle_t* ifo, const std::filesystem::path& folder, int vtsn, bool menu,
                 NavReport& rep) {
    const c_adt_t* adt = menu ? ifo->menu_c_adt : ifo->vts_c_adt;
    const std::vector<uint8_t> vobs = ReadVobs(folder, vtsn, menu);
    char where[48];
    std::snprintf(where, sizeof where, "VTS %d %s", vtsn, menu ? "menu" : "title");
    // A domain without VOBs needs no table, so there is a fault only when data exists that nothing
    // describes.
    if (!adt) {
        if (!vobs.empty())
            rep.faults.push_back(std::string(where) + ": VOBs without a cell address table");
        return;
    }
    const video_attr_t& va = vtsn == 0 ? ifo->vmgi_mat->vmgm_video_attr
                             : menu    ? ifo->vtsi_mat->vtsm_video_attr
                                       : ifo->vtsi_mat->vts_video_attr;
    const bool ntsc = va.video_format == 0;
    static const int kWidths[4] = {720, 704, 352, 352};
    const int width = kWidths[va.picture_size & 3];
    // Size code 3 is the one with half the lines: 352 by 240 on NTSC and 352 by 288 on PAL.
    const int height = (ntsc ? 480 : 576) / (va.picture_size == 3 ? 2 : 1);
    // A time exactly between two frames may be coded as either.
    const double halfFrame = 0.5 / (ntsc ? 30000.0 / 1001 : 25.0) + 1e-6;
    auto fault = [&](uint32_t sector, const std::string& what) {
        rep.faults.push_back(std::string(where) + " sector " + std::to_string(sector) + ": " +
                             what);
    };

    // The cell each sector belongs to, from the address table.
    const std::size_t cells = (adt->last_byte + 1 - C_ADT_SIZE) / sizeof(cell_adr_t);
    auto cellAt = [&](uint32_t sector) -> const cell_adr_t* {
        for (std::size_t i = 0; i < cells; ++i)
            if (adt->cell_adr_table[i].start_sector <= sector &&
                sector <= adt->cell_adr_table[i].last_sector)
                return &adt->cell_adr_table[i];
        return nullptr;
    };
    // Playback entries by (VOB id, cell id).
    std::map<std::pair<int, int>, const cell_playback_t*> playback;
    for (pgc_t* pgc : DomainPgcs(ifo, menu))
        for (int c = 0; c < pgc->nr_of_cells; ++c)
            playback[{int(pgc->cell_position[c].vob_id_nr), int(pgc->cell_position[c].cell_nr)}] =
                &pgc->cell_playback[c];

    struct Nav {
        uint32_t sector;
        pci_t pci;
        dsi_t dsi;
        // The table entry covering this sector, or null when none does.
        const cell_adr_t* cell;
        bool video = false;  // holds video packs: search links to it carry bit 31
    };
    std::vector<Nav> navs;
    const std::size_t sectors = vobs.size() / 2048;
    for (std::size_t i = 0; i < sectors; ++i) {
        uint8_t* p = const_cast<uint8_t*>(&vobs[i * 2048]);
        // A navigation pack has a system header (00 00 01 BB) after the 14 bytes of the pack
        // header, then two private stream 2 packets at bytes 38 and 1024, whose stream id BF is
        // their fourth byte: 41 and 1027.
        if (p[14] != 0 || p[15] != 0 || p[16] != 1 || p[17] != 0xBB || p[41] != 0xBF ||
            p[1027] != 0xBF)
            continue;
        Nav n;
        n.sector = uint32_t(i);
        // The data begins after the 6 bytes of packet header and the substream byte: 38 + 7 = 0x2D
        // for the PCI and 1024 + 7 = 0x407 for the DSI.
        navRead_PCI(&n.pci, p + 0x2D);
        navRead_DSI(&n.dsi, p + 0x407);
        n.cell = cellAt(n.sector);
        navs.push_back(n);
    }
    for (std::size_t k = 0; k < navs.size(); ++k) {
        // A VOBU runs up to the next navigation pack, the last one to the end of the VOBs.
        const std::size_t end = k + 1 < navs.size() ? navs[k + 1].sector : sectors;
        for (std::size_t i = navs[k].sector + 1; i < end && !navs[k].video; ++i) {
            const uint8_t* p = &vobs[i * 2048];
            // The low three bits of byte 13 say how many stuffing bytes follow the pack header.
            // The first packet starts after them, and the ids E0 to EF are video.
            const std::size_t at = 14 + (p[13] & 7);
            navs[k].video =
                p[at] == 0 && p[at + 1] == 0 && p[at + 2] == 1 && (p[at + 3] & 0xF0) == 0xE0;
        }
    }
    rep.navPacks += int(navs.size());
    // The VOBU address map lists the sector of every navigation pack of the
    // domain's VOBs, in order, whichever track it belongs to.
    const vobu_admap_t* map = menu ? ifo->menu_vobu_admap : ifo->vts_vobu_admap;
    if (!map) {
        if (!navs.empty())
            fault(0, "no VOBU address map");
    } else {
        // The same count as for the cell table, with entries of 4 bytes and a header of 4: a
        // last_byte of 43 gives 10 entries.
        const std::size_t entries = (map->last_byte + 1 - VOBU_ADMAP_SIZE) / 4;
        if (entries != navs.size())
            fault(0, "VOBU address map of " + std::to_string(entries) + " entries for " +
                         std::to_string(navs.size()) + " navigation packs");
        // Stops at the shorter of the two lists, as a difference in length is already a fault
        // above.
        for (std::size_t i = 0; i < entries && i < navs.size(); ++i)
            if (map->vobu_start_sectors[i] != navs[i].sector)
                fault(navs[i].sector, "VOBU address map entry " + std::to_string(i) + " says " +
                                          std::to_string(map->vobu_start_sectors[i]));
    }
    if (sectors > 0 && (navs.empty() || navs[0].sector != 0))
        fault(0, "the VOBs do not start with a navigation pack");

    // Two VOBUs outside the table do not count as the same cell.
    auto sameCell = [](const Nav& a, const Nav& b) {
        return a.cell && b.cell && a.cell->vob_id == b.cell->vob_id &&
               a.cell->cell_id == b.cell->cell_id;
    };
    // Is a search entry either "beyond the cell" or a VOBU of the same cell?
    auto linkOk = [&](std::size_t k, uint32_t entry, int direction) {
        // The low 30 bits are the distance and the top two are flags. All 30 set means that there
        // is no such VOBU.
        if ((entry & 0x3FFFFFFF) == 0x3FFFFFFF)
            return true;
        // Distances count from this VOBU's own sector. From sector 100, a forward entry of
        // 0x80000030 leads to 100 + 48 = 148, and a navigation pack of the same cell must be
        // there.
        const long target = long(navs[k].sector) + direction * long(entry & 0x3FFFFFFF);
        for (const Nav& n : navs)
            if (long(n.sector) == target)
                return sameCell(n, navs[k]);
        return false;
    };

    // Indexes into navs of the first VOBU of the current cell and of the current VOB; the times
    // below are measured from these.
    std::size_t cellFirst = 0, vobFirst = 0;
    for (std::size_t k = 0; k < navs.size(); ++k) {
        const Nav& n = navs[k];
        const pci_gi_t& pg = n.pci.pci_gi;
        const dsi_gi_t& dg = n.dsi.dsi_gi;
        if (pg.nv_pck_lbn != n.sector || dg.nv_pck_lbn != n.sector)
            fault(n.sector, "own sector " + std::to_string(pg.nv_pck_lbn) + "/" +
                                std::to_string(dg.nv_pck_lbn));
        if (!n.cell) {
            fault(n.sector, "outside every cell of the address table");
            continue;
        }
        if (dg.vobu_vob_idn != n.cell->vob_id || dg.vobu_c_idn != n.cell->cell_id)
            fault(n.sector, "VOB/cell id " + std::to_string(dg.vobu_vob_idn) + "/" +
                                std::to_string(dg.vobu_c_idn) + ", the table says " +
                                std::to_string(n.cell->vob_id) + "/" +
                                std::to_string(n.cell->cell_id));
        const uint32_t next = k + 1 < navs.size() ? navs[k + 1].sector : uint32_t(sectors);
        // The end address is the distance to the VOBU's last sector: with packs at 100 and 148 it
        // is 47.
        if (dg.vobu_ea != next - n.sector - 1)
            fault(n.sector, "end address " + std::to_string(dg.vobu_ea));
        // The times are ticks of a 90 kHz clock, so a VOBU must last more than nothing and at most
        // one second.
        if (pg.vobu_e_ptm <= pg.vobu_s_ptm || pg.vobu_e_ptm - pg.vobu_s_ptm > 90000)
            fault(n.sector, "VOBU times");

        if (k == 0 || !sameCell(navs[k - 1], n))
            cellFirst = k;
        if (k == 0 || navs[k - 1].cell->vob_id != n.cell->vob_id)
            vobFirst = k;
        const bool lastOfCell = k + 1 == navs.size() || !sameCell(navs[k + 1], n);
        // Times must join without a gap inside a cell. The first VOBU of a cell is let off, since
        // a new cell may start its clock anew.
        if (k > cellFirst && navs[k - 1].pci.pci_gi.vobu_e_ptm != pg.vobu_s_ptm)
            fault(n.sector, "VOBU start is not the previous VOBU's end");

        // Search links: the neighbours inside the cell, the end of the cell beyond it;
        // bit 31 says the neighbour holds video (VOBUs of sound alone do not).
        const vobu_sri_t& sri = n.dsi.vobu_sri;
        auto videoBit = [&](std::size_t j) { return navs[j].video ? 0x80000000u : 0u; };
        // With packs at 100 and 148 and video in the second, the link is 0x80000000 | 48 =
        // 0x80000030.
        const uint32_t wantNext = lastOfCell ? 0x3FFFFFFFu : videoBit(k + 1) | (next - n.sector);
        const uint32_t wantPrev =
            k == cellFirst ? 0x3FFFFFFFu : videoBit(k - 1) | (n.sector - navs[k - 1].sector);
        if (sri.next_vobu != wantNext || sri.prev_vobu != wantPrev)
            fault(n.sector, "next/previous VOBU links");
        // These 19 links are tested just for staying in the cell, not for how far in time they
        // reach.
        for (int j = 0; j < 19; ++j) {
            if (!linkOk(k, sri.fwda[j], 1))
                fault(n.sector, "forward link " + std::to_string(j) + " leaves its cell");
            if (!linkOk(k, sri.bwda[j], -1))
                fault(n.sector, "backward link " + std::to_string(j) + " leaves its cell");
        }

        // Elapsed time from the cell's first VOBU, counted as the cell table counts.
        for (const dvd_time_t* t : {&pg.e_eltm, &dg.c_eltm}) {
            // The top two bits give the frame rate: 11 for 30 frames to the second, 01 for 25.
            if ((t->frame_u & 0xC0) != (ntsc ? 0xC0 : 0x40))
                fault(n.sector, "elapsed time frame rate bits");
            // 45000 ticks after the cell's first VOBU are 0.5 s.
            const double actual = (pg.vobu_s_ptm - navs[cellFirst].pci.pci_gi.vobu_s_ptm) / 90000.0;
            if (std::abs(Seconds(*t, ntsc) - actual) > halfFrame)
                fault(n.sector, "elapsed time " + std::to_string(Seconds(*t, ntsc)) + " s, " +
                                    std::to_string(actual) + " s into the cell");
        }
        // The length and last sector of a cell are known only at its last VOBU, so the PGC's entry
        // is compared there, once for each cell.
        if (lastOfCell) {
            const auto pb = playback.find({n.cell->vob_id, n.cell->cell_id});
            // A cell that no PGC plays has no entry to compare with.
            if (pb != playback.end()) {
                const cell_playback_t& c = *pb->second;
                const double length =
                    (pg.vobu_e_ptm - navs[cellFirst].pci.pci_gi.vobu_s_ptm) / 90000.0;
                if (std::abs(Seconds(c.playback_time, ntsc) - length) > halfFrame)
                    fault(n.sector, "cell playback time " +
                                        std::to_string(Seconds(c.playback_time, ntsc)) +
                                        " s for VOBUs of " + std::to_string(length) + " s");
                if (c.first_sector != navs[cellFirst].sector ||
                    c.last_vobu_start_sector != n.sector || c.last_sector != next - 1)
                    fault(n.sector, "cell sectors in the PGC");
            }
        }
        // The VOB's own start and end times.
        uint32_t vobEnd = 0;
        // Walks on to the last VOBU of the VOB, because every pack must name the end of the whole
        // VOB, including packs near its start.
        for (std::size_t j = vobFirst; j < navs.size() && navs[j].cell->vob_id == n.cell->vob_id;
             ++j)
            vobEnd = navs[j].pci.pci_gi.vobu_e_ptm;
        if (n.dsi.sml_pbi.vob_v_s_s_ptm != navs[vobFirst].pci.pci_gi.vobu_s_ptm ||
            n.dsi.sml_pbi.vob_v_e_e_ptm != vobEnd)
            fault(n.sector, "VOB start/end times");

        // Highlight information: only menus have buttons, each on the picture
        // and with a command.
        const hli_t& h = n.pci.hli;
        if (!menu && h.hl_gi.hli_ss != 0)
            fault(n.sector, "highlight information in a title");
        if (h.hl_gi.hli_ss != 0) {
            // Status 1 announces new highlight information and belongs to the VOB's first VOBU; 2
            // says that it is the same as before and belongs to the later ones.
            if (h.hl_gi.hli_ss != (k == vobFirst ? 1 : 2))
                fault(n.sector, "highlight status " + std::to_string(h.hl_gi.hli_ss));
            if (h.hl_gi.hli_s_ptm != navs[vobFirst].pci.pci_gi.vobu_s_ptm)
                fault(n.sector, "highlight start time");
            if (h.hl_gi.btn_ns == 0 || h.hl_gi.btn_ns > 36)
                fault(n.sector, "button count " + std::to_string(h.hl_gi.btn_ns));
            // The limit of 36 is the size of the button table, so a count too large, already
            // reported above, does not lead past its end.
            for (int b = 0; b < h.hl_gi.btn_ns && b < 36; ++b) {
                const btni_t& bt = h.btnit[b];
                ++rep.buttons;
                const std::string name = "button " + std::to_string(b + 1) + ": ";
                // The end coordinates are inclusive: on a picture 720 wide, x_end may be 719 at
                // most.
                if (bt.x_start > bt.x_end || int(bt.x_end) >= width || bt.y_start > bt.y_end ||
                    int(bt.y_end) >= height)
                    fault(n.sector, name + "rectangle " + std::to_string(bt.x_start) + "," +
                                        std::to_string(bt.y_start) + " to " +
                                        std::to_string(bt.x_end) + "," + std::to_string(bt.y_end));
                if (bt.btn_coln < 1 || bt.btn_coln > 3)
                    fault(n.sector, name + "colour set");
                bool any = false;
                for (uint8_t c : bt.cmd.bytes)
                    any |= c != 0;
                // A command of zero bytes alone does nothing, so pressing the button would have no
                // effect.
                if (!any)
                    fault(n.sector, name + "no command");
                // Neighbours are button numbers from 1 to the count. A 0 passes as well.
                for (unsigned to :
                     {unsigned(bt.up), unsigned(bt.down), unsigned(bt.left), unsigned(bt.right)})
                    if (to > h.hl_gi.btn_ns)
                        fault(n.sector, name + "a neighbour that does not exist");
            }
        }
    }
}

}  // namespace

NavReport CheckNavPacks(const std::string& disc, int titleSets) {
    NavReport rep;
    std::vector<std::string> log;
    dvd_logger_cb cb = {ReadLog};
    dvd_reader_t* dvd = DVDOpen2(&log, &cb, disc.c_str());
    if (!dvd) {
        rep.faults.push_back("DVDOpen failed");
        return rep;
    }
    namespace fs = std::filesystem;
    // Takes either the disc's folder or the folder with the files itself, because the VOBs are
    // read here directly and not through libdvdread.
    const fs::path folder = fs::is_directory(fs::path(disc) / "VIDEO_TS")
                                ? fs::path(disc) / "VIDEO_TS"
                                : fs::path(disc);
    for (int vtsn = 0; vtsn <= titleSets; ++vtsn) {
        ifo_handle_t* ifo = ifoOpen(dvd, vtsn);
        if (!ifo) {
            rep.faults.push_back("ifoOpen failed for " + std::to_string(vtsn));
            // One file that does not open leaves the others to be checked.
            continue;
        }
        CheckDomain(ifo, folder, vtsn, true, rep);
        // The disc's own file has menus but no titles, so number 0 gets the menu check alone.
        if (vtsn > 0)
            CheckDomain(ifo, folder, vtsn, false, rep);
        ifoClose(ifo);
    }
    DVDClose(dvd);
    return rep;
}

// Keeps a failure message short: with 12 lines and a count of 3 it says "12 faults" and shows the
// first three.
std::string FirstLines(const std::vector<std::string>& lines, std::size_t count) {
    std::string out = std::to_string(lines.size()) + " faults";
    for (std::size_t i = 0; i < lines.size() && i < count; ++i)
        out += "\n" + lines[i];
    return out;
}

std::string RunCapture(const std::string& command, int* status) {
    return pixvane::test::RunOutput(command, status);
}

// Runs the general checks on whatever disc a test has made, then keeps the folder. Findings are
// non-fatal gtest failures, so one of them stops neither the later checks nor the keeping.
void KeepForInspection(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path disc = folder;
    // A caller may pass the VIDEO_TS folder itself; lsdvd and the players below are given its
    // parent. A folder without a disc in it skips the checks and is just kept.
    if (fs::exists(disc / "VIDEO_TS.IFO", ec) && disc.filename() == "VIDEO_TS")
        disc = disc.parent_path();
    const fs::path files = disc / "VIDEO_TS";
    if (fs::exists(files / "VIDEO_TS.IFO", ec)) {
        SCOPED_TRACE("the disc in " + disc.string());
        int sets = 0;
        // Counts title sets up to the first missing number. The added zero keeps two digits: sets
        // 8 asks for VTS_09_0.IFO and sets 9 for VTS_10_0.IFO.
        while (fs::exists(files / ("VTS_" + std::string(sets < 9 ? "0" : "") +
                                   std::to_string(sets + 1) + "_0.IFO"),
                          ec))
            ++sets;
        for (const std::string& line : IfoOpenAll(disc.string(), sets))
            ADD_FAILURE() << line;
        int status = 0;
        const std::string ls = RunCapture("lsdvd -x '" + disc.string() + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << ls;
        PlayCalls calls;
        // Both menu calls are tried, but a disc without one of these menus is not at fault for it.
        calls.rootMenu = calls.titleMenu = calls.onlyWhereThere = true;
        const PlayReport play = PlayThrough(disc.string(), calls);
        for (const std::string& e : play.errors)
            ADD_FAILURE() << "play-through: " << e;
        // Titles and cells in the order they were entered, such as " 1.1 1.2 2.1", to show where a
        // play-through went round.
        std::string path;
        for (const auto& [t, c] : play.cellsEntered)
            path += " " + std::to_string(t) + "." + std::to_string(c);
        EXPECT_TRUE(play.stopped) << "the play-through did not come to an end: "
                                  << play.buttonsActivated << " buttons, titles and cells"
                                  << path.substr(0, 200);
    }
    pixvane::test::KeepForLooking(folder);
}

}  // namespace dvdtest
