/*
 * Drives the update check from outside: the address goes in through a setting, the certificate and
 * page opener through setters, and the pack state through the registry. A loopback HTTPS server
 * answers by path, so a case picks its reply with its address. RunCheck is the common path: it
 * starts a checker, pumps messages until the run ends and returns the box texts and opened pages
 * for the tests to compare. Registry values outlive a call, so tests that depend on them set them
 * before a run and clear them at the end.
 */
#include "shell/UpdateCheck.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "controls/CtrlMsgBox.h"
#include "platform/win/Registry.h"
#include "services/DecoratedString.h"
#include "services/Settings.h"
#include "tests/support/LoopbackHttps.h"
#include "tests/support/TempDir.h"

using pixvane::test::KeepForLooking;
using pixvane::test::LoopbackHttps;
using pixvane::test::TempDir;
namespace fs = std::filesystem;

namespace {

// /v/<reply> answers the reply, /status/<n> answers that status, /long
// answers a newer version padded far beyond a version text.
constexpr const char* kServer = R"py(
def route(self):
    if self.path.startswith('/v/'):
        return urllib.parse.unquote(self.path[3:]).encode()
    if self.path.startswith('/status/'):
        self.send_error(int(self.path[8:]))
        return None
    if self.path == '/long':
        return b'5.0.0.0.' + b' ' * 20000
    self.send_error(500)
    return None
)py";

constexpr const char* kPackKey = "Software\\Talvex\\Pixvane\\Reelpacks";

// Both values are set or removed on each call, so a case does not depend on what an earlier one
// left behind. A failing ASSERT here returns only from this helper; the calling test goes on.
void SetPackValues(bool pack, bool version) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kPackKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    const BYTE folder[] = "/opt/reelpack/";
    for (auto [name, on] :
         {std::pair{"Reelpack Volume 1", pack}, std::pair{"Reelpack Volume 1.Version", version}}) {
        // sizeof folder counts the closing NUL, which REG_SZ data should include. The result of a
        // delete is ignored, because the value may already be absent.
        if (on)
            RegSetValueExA(key, name, 0, REG_SZ, folder, sizeof folder);
        else
            RegDeleteValueA(key, name);
    }
    RegCloseKey(key);
}

// Filled by the callbacks during a run, in the order they fire; empty texts mean that no box came
// up.
struct Shown {
    std::vector<std::string> texts;
    std::vector<std::string> opened;
};

// One run of the check, answering its box with answer; what it showed. The
// box is kept as shot.png for a person to read.
Shown RunCheck(const std::string& url, const std::string& ca, int answer = IDNO,
               const std::string& shot = {}) {
    Shown shown;
    WriteSettingString(CUpdateCheckThread::kUrlSetting, url.c_str());
    // Installed before Start so that the first box is already caught. The lambda refers to locals
    // of this call, so the seam has to be cleared before returning.
    CCtrlMsgBox::SetTestSeam([&](CCtrlMsgBox& box) {
        shown.texts.push_back(box.GetText());
        if (!shot.empty() && std::getenv("PIXVANE_TEST_KEEP") != nullptr) {
            TempDir dir;
            const fs::path file = dir / (shot + ".png");
            // What the screen shows once it shows the box, on a real
            // display; the widget's own rendering on the offscreen platform.
            QWidget* widget = box.GetWidget();
            QPixmap picture;
            if (QGuiApplication::platformName() == "offscreen") {
                picture = widget->grab();
            } else {
                // The result of this wait is not checked: if the window is never exposed, the
                // picture is taken anyway. The update and the short pumping after it give the box
                // time to be painted before the screen is grabbed.
                PumpMessagesUntil(
                    [&] {
                        return widget->windowHandle() != nullptr &&
                               widget->windowHandle()->isExposed();
                    },
                    5000);
                box.UpdateWindow();
                PumpMessages(200);
                picture = widget->screen()->grabWindow(widget->winId());
            }
            picture.save(QString::fromStdString(file.string()), "PNG");
            KeepForLooking(file);
        }
        return answer;
    });
    CUpdateCheckThread check;
    check.SetCaFile(ca);
    check.SetUrlOpener([&](const std::string& page) { shown.opened.push_back(page); });
    EXPECT_TRUE(check.Start(nullptr));
    // Pumping instead of blocking lets this thread go on handling messages while the check runs.
    // The exit code is expected to be 0 for refused and failed fetches too, so those cases differ
    // only in what was shown.
    EXPECT_TRUE(PumpMessagesUntil([&] { return !check.IsRunning(); }, 60000)) << url;
    EXPECT_EQ(check.StopAndWait(), 0u);
    CCtrlMsgBox::SetTestSeam(nullptr);
    return shown;
}

// Expected texts are loaded by id, so rewording a string does not break the cases.
std::vector<std::string> Texts(std::initializer_list<unsigned> ids) {
    std::vector<std::string> out;
    for (unsigned id : ids)
        out.push_back(LoadDecoratedString(id, 0));
    return out;
}

}  // namespace

TEST(UpdateCheck, RepliesAreComparedNumberByNumber) {
    // The first number that differs decides: "3.99.99.99." loses on its 3 whatever follows. A
    // number counts only with a '.' after it, so "5.0" wins on the 5 alone, while "4.1.3" is read
    // as 4 and 1 and is not newer. The replies ending in 2434 and 2435 mark the boundary of the
    // version compared against.
    struct {
        const char* reply;
        bool newer;
    } cases[] = {
        {"4.1.2.2435.", true}, {"4.1.2.2434.", false}, {"4.1.1.9999.", false}, {"5.0", true},
        {"4.1.3", false},      {"4.2.", true},         {"3.99.99.99.", false}, {"hello", false},
        {"", false},           {"4.1.2.2435", false},  // the last number has no '.' after it
        {"-1.", true},                                 // atoi's -1 compares as the largest unsigned
    };
    for (const auto& c : cases)
        EXPECT_EQ(CUpdateCheckThread::IsNewerVersion(c.reply), c.newer) << c.reply;
}

TEST(UpdateCheck, AsksOnceOverVerifiedHttpsAndSaysNothingOtherwise) {
    LoopbackHttps server(kServer);
    ASSERT_GT(server.port(), 0) << "openssl or python3 missing";
    const std::string trusted = server.cert();
    struct Case {
        const char* what;
        const char* path;
        bool trust;
        // With pack set and packVersion clear, a notice is due even without a newer version. The
        // untrusted and overlong cases use that state, so their empty lists show that the failure
        // silences the pack notice as well.
        bool pack;
        bool packVersion;
        std::vector<std::string> texts;
    } cases[] = {
        {"newer version", "/v/4.1.2.2435.", true, false, false, Texts({10525})},
        {"same version", "/v/4.1.2.2434.", true, false, false, {}},
        {"pack without its version", "/v/4.1.2.2434.", true, true, false, Texts({10537})},
        {"newer and the pack", "/v/5.0", true, true, false, Texts({10538})},
        {"versioned pack", "/v/4.1.2.2434.", true, true, true, {}},
        {"missing page: the pack alone", "/status/404", true, true, false, Texts({10537})},
        {"untrusted server: nothing at all", "/v/5.0", false, true, false, {}},
        {"reply over its limit: nothing at all", "/long", true, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetPackValues(c.pack, c.packVersion);
        // Cases that expect no box get no picture name. The others use their title: "missing page:
        // the pack alone" becomes "missing_page__the_pack_alone".
        std::string shot = c.texts.empty() ? std::string() : c.what;
        std::replace(shot.begin(), shot.end(), ' ', '_');
        std::replace(shot.begin(), shot.end(), ':', '_');
        const Shown shown =
            RunCheck(server.url("127.0.0.1", c.path), c.trust ? trusted : "", IDNO, shot);
        EXPECT_EQ(shown.texts, c.texts);
        EXPECT_TRUE(shown.opened.empty());
    }
    // Without the pack, the last run has only the newer version to tell of. Answering yes must
    // open exactly one page, whose address is string 10524; the IDNO runs above must open none.
    SetPackValues(false, false);
    const Shown yes = RunCheck(server.url("127.0.0.1", "/v/5.0"), trusted, IDYES);
    EXPECT_EQ(yes.opened, Texts({10524}));
}

TEST(UpdateCheck, OnlyHttpsIsAsked) {
    SetPackValues(true, false);
    // The pack notice would show if the address were fetched at all.
    for (const char* url : {"http://127.0.0.1:1/v/5.0", "file:///etc/hostname"}) {
        EXPECT_TRUE(RunCheck(url, "").texts.empty()) << url;
    }
    SetPackValues(false, false);
}

TEST(UpdateCheck, TheProcessWideCheckerRunsAndGoesAtExit) {
    // Its end at process exit, after the application object, must be quiet.
    CUpdateCheckThread& check = CUpdateCheckThread::GetInstance();
    EXPECT_EQ(&check, &CUpdateCheckThread::GetInstance());
    // This test installs no box seam, so it uses an address that is not HTTPS, for which the check
    // is expected to show nothing.
    WriteSettingString(CUpdateCheckThread::kUrlSetting, "http://127.0.0.1:1/");
    ASSERT_TRUE(check.Start(nullptr));
    EXPECT_TRUE(PumpMessagesUntil([&] { return !check.IsRunning(); }, 20000));
    EXPECT_EQ(check.GetExitCode(), 0u);
}
