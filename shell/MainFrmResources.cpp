/*
 * Provides a built-in menu and accelerator table for resource 127 where loading that resource
 * finds none. RegisterMainFrameResources probes for each and registers the missing one;
 * BuildMainMenu is registered as a function and fills the bar it is handed, using Popup for each
 * column. The ids must match the command maps of the frame and the view, and the order of the
 * pop-ups matters because the frame finds its plug-in menu by position.
 */
#include "shell/MainFrmResources.h"

#include <memory>

#include "platform/ui/CmdIds.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Messages.h"
#include "shell/LumicastApp.h"

namespace {

// One menu line. The text of a separator is not read, so it may be null.
struct Entry {
    UINT id;  // 0: a separator
    const char* text;
};

// Turns the entries into a pop-up in the order given and passes its ownership to the caller.
// CreatePopupMenu has to come first, because items can be appended only to a menu that exists.
std::unique_ptr<CMenu> Popup(std::initializer_list<Entry> entries) {
    auto menu = std::make_unique<CMenu>();
    menu->CreatePopupMenu();
    for (const Entry& e : entries)
        if (e.id == 0)
            menu->AppendMenu(MF_SEPARATOR);
        else
            menu->AppendMenu(MF_STRING, e.id, e.text);
    return menu;
}

void BuildMainMenu(CMenu& bar) {
    // The key names after the tab are display text. The keys themselves work through the
    // accelerator table below, so change both together.
    bar.AppendPopup(Popup({{ID_FILE_NEW, "&New Project\tCtrl+N"},
                           {ID_FILE_OPEN, "&Open Project...\tCtrl+O"},
                           {ID_FILE_SAVE, "&Save\tCtrl+S"},
                           {ID_FILE_SAVE_AS, "Save &As..."},
                           {0, nullptr},
                           {32938, "&Pack Project with Media..."},
                           {32936, "&Import Albums..."},
                           {0, nullptr},
                           {ID_FILE_MRU_FILE1, "Recent Projects"},
                           {0, nullptr},
                           {ID_APP_EXIT, "E&xit"}}),
                    "&File");
    bar.AppendPopup(Popup({{ID_EDIT_UNDO, "&Undo\tCtrl+Z"},
                           {ID_EDIT_REDO, "&Redo\tCtrl+Y"},
                           {0, nullptr},
                           {ID_EDIT_CUT, "Cu&t\tCtrl+X"},
                           {ID_EDIT_COPY, "&Copy\tCtrl+C"},
                           {ID_EDIT_PASTE, "&Paste\tCtrl+V"},
                           {ID_EDIT_SELECT_ALL, "Select A&ll\tCtrl+A"},
                           {0, nullptr},
                           {32932, "P&references..."}}),
                    "&Edit");
    // The bar ids are not in numeric order. CMainView translates them by their place in
    // kBarMenuCmds, so another bar needs an entry there and in the view's command map as well.
    bar.AppendPopup(Popup({{32780, "&Import Bar"},
                           {32781, "&Music Bar"},
                           {32803, "&Effects Bar"},
                           {32793, "&Disc Menu Bar"},
                           {32786, "&Burn Bar"},
                           {0, nullptr},
                           {32856, "Slides as &Icons"},
                           {32854, "Slides as &Details"},
                           {32857, "&Storyboard"}}),
                    "&View");
    // The plug-ins' commands are added when the menu is built.
    bar.AppendPopup(Popup({}), "E&xport");
    // The empty Export pop-up before this one must stay at index 3, where CMainFrame::BuildMenu
    // adds the plug-in commands. A pop-up inserted ahead of it would receive them instead.
    bar.AppendPopup(Popup({{ID_HELP_GUIDE, "&User Guide"},
                           {32776, "&Tip of the Day..."},
                           {0, nullptr},
                           {33071, "&Check for Updates at Start"},
                           {0, nullptr},
                           {ID_HELP_WEB_HOME, "Pixvane on the &Web"},
                           {ID_HELP_WEB_MORE, "More &Templates on the Web"},
                           {0, nullptr},
                           {ID_APP_ABOUT, "&About Pixvane..."}}),
                    "&Help");
}

}  // namespace

void RegisterMainFrameResources() {
    // The resource library's own menu wins when it has one.
    CMenu probe;
    // The probe only tests whether the menu loads and is dropped on return. Menu and accelerators
    // are tested separately, so a library with just one of them still gets the other from here.
    if (!probe.LoadMenu(IDR_MAINFRAME))
        RegisterMenuResource(IDR_MAINFRAME, &BuildMainMenu);
    // An empty table counts as missing. Under FVIRTKEY a letter key is named by its capital, so
    // 'N' must not be written in lower case. The last three rows give cut, copy and paste a second
    // key each with the same command ids.
    if (LoadAccelerators(IDR_MAINFRAME).empty())
        RegisterAcceleratorResource(IDR_MAINFRAME,
                                    {{FVIRTKEY | FCONTROL, 'N', WORD(ID_FILE_NEW)},
                                     {FVIRTKEY | FCONTROL, 'O', WORD(ID_FILE_OPEN)},
                                     {FVIRTKEY | FCONTROL, 'S', WORD(ID_FILE_SAVE)},
                                     {FVIRTKEY | FCONTROL, 'Z', WORD(ID_EDIT_UNDO)},
                                     {FVIRTKEY | FCONTROL, 'Y', WORD(ID_EDIT_REDO)},
                                     {FVIRTKEY | FCONTROL, 'X', WORD(ID_EDIT_CUT)},
                                     {FVIRTKEY | FCONTROL, 'C', WORD(ID_EDIT_COPY)},
                                     {FVIRTKEY | FCONTROL, 'V', WORD(ID_EDIT_PASTE)},
                                     {FVIRTKEY | FCONTROL, 'A', WORD(ID_EDIT_SELECT_ALL)},
                                     {FVIRTKEY | FSHIFT, VK_DELETE, WORD(ID_EDIT_CUT)},
                                     {FVIRTKEY | FCONTROL, VK_INSERT, WORD(ID_EDIT_COPY)},
                                     {FVIRTKEY | FSHIFT, VK_INSERT, WORD(ID_EDIT_PASTE)}});
}
