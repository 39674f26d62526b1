// The main frame's placement and the plug-in commands of its menu.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/Menu.h"
#include "services/Settings.h"
#include "shell/LumicastApp.h"
#include "shell/MainFrm.h"
#include "shell/MainFrmResources.h"

namespace {

TEST(MainFramePlacement, IsReadBackInsideTheWorkAreaOnEverySide) {
    const RECT work{0, 30, 1920, 1080};  // a panel at the top
    struct Case {
        const char* text;
        BOOL ok;
        RECT frame;
        int show;
    } cases[] = {
        {"1,10,20,610,820,", TRUE, {20, 40, 820, 640}, 1},
        {"3,0,0,500,700,", TRUE, {0, 30, 700, 530}, 3},  // maximised, normal size kept
        // A monitor that is gone: beyond the right and bottom edges, and
        // above and left of the area.
        {"1,2000,3000,2400,3500,", TRUE, {1420, 680, 1920, 1080}, 1},
        {"1,-900,-800,-500,-300,", TRUE, {0, 30, 500, 430}, 1},
        // Bigger than the work area: shrunk to it.
        {"1,0,0,3000,4000,", TRUE, {0, 30, 1920, 1080}, 1},
        {"1,10,20,610,", FALSE, {}, 0},
        {"1,10,20,610,820", FALSE, {}, 0},  // the last number is not ended
        {"", FALSE, {}, 0},
        {"a,b,c,d,e,", FALSE, {}, 0},
    };
    for (const Case& c : cases) {
        RECT frame{};
        int show = 0;
        EXPECT_EQ(CMainFrame::ParsePlacement(c.text, work, &frame, &show), c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(frame.left, c.frame.left) << c.text;
        EXPECT_EQ(frame.top, c.frame.top) << c.text;
        EXPECT_EQ(frame.right, c.frame.right) << c.text;
        EXPECT_EQ(frame.bottom, c.frame.bottom) << c.text;
        EXPECT_EQ(show, c.show) << c.text;
    }
}

TEST(MainFrameMenu, TakesTenPluginCommandsExportersFirst) {
    std::vector<std::string> exporters{"E1", "E2", "E3"}, uploaders;
    for (int k = 1; k <= 9; ++k)
        uploaders.push_back("U" + std::to_string(k));
    const auto names = CMainFrame::PluginCommandNames(exporters, uploaders);
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names[2], "E3");
    EXPECT_EQ(names[3], "U1");
    EXPECT_EQ(names[9], "U7");
    EXPECT_TRUE(CMainFrame::PluginCommandNames({}, {}).empty());
}

TEST(MainFrameMenu, IsBuiltFromResource127WithThePluginPopupFourth) {
    RegisterMainFrameResources();
    CMainFrame frame;
    auto menu = frame.BuildMenu();
    ASSERT_EQ(menu->GetMenuItemCount(), 5);
    CMenu* plugins = menu->GetSubMenu(3);
    ASSERT_NE(plugins, nullptr);
    // The build has no exporter or uploader plug-ins beside the tests: the
    // pop-up holds its own commands only.
    for (int k = 0; k < plugins->GetMenuItemCount(); ++k) {
        const UINT id = plugins->GetMenuItemID(k);
        EXPECT_TRUE(id < ID_PLUGIN_FIRST || id > ID_PLUGIN_LAST) << id;
    }
    EXPECT_NE(menu->GetMenuState(ID_HELP_GUIDE, MF_BYCOMMAND), UINT(-1));
}

}  // namespace
