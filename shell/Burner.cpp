/*
 * Burns one finished disc build on a worker thread, through a drive interface that the caller
 * owns. SetImageJob or SetFolderJob fills in the job; Run then opens the drive, erases the disc if
 * asked, calls Write and turns the result code into an end state. Write does a test pass before
 * the real one when m_test is set. The setters must not be called during a run, because the worker
 * reads the same fields and switches m_test as it goes.
 */
#include "shell/Burner.h"

#include "services/DecoratedString.h"
#include "services/Settings.h"

namespace {

std::string Text(unsigned id) {
    return LoadDecoratedString(id, 0);
}

// A resource text used as a format without arguments: only "%%" changes.
std::string FormatWithoutArguments(const std::string& format) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        out += format[i];
        // Skipping the second sign turns "100%%" into "100%"; a single sign stays as it is.
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%')
            ++i;
    }
    return out;
}

}  // namespace

CBurner::CBurner(IBurnDrive* drive) : CAsyncThread(WM_ASYNC_PROGRESS), m_drive(drive) {}

CBurner::~CBurner() {
    // Waiting in the base destructor would be too late, since the members Run uses would already
    // be gone.
    if (IsRunning())
        StopAndWait();
}

std::unique_ptr<CBurner> CreateBurner(IBurnDrive* drive) {
    return drive != nullptr ? std::make_unique<CBurner>(drive) : nullptr;
}

void CBurner::SetImageJob(const std::string& cuePath, int speed, int test, int writeMode,
                          int erase) {
    m_kind = 0;
    m_source = cuePath;
    // Cleared so that a job object used before for a folder does not keep that job's extra folder.
    m_extraFolder.clear();
    m_speed = speed;
    m_test = test;
    m_writeMode = writeMode;
    m_erase = erase;
}

void CBurner::SetFolderJob(const std::string& folder, const std::string& extraFolder, int speed,
                           int test, int erase) {
    m_kind = 1;
    m_source = folder;
    m_extraFolder = extraFolder;
    m_speed = speed;
    m_test = test;
    m_writeMode = 0;
    m_erase = erase;
}

void CBurner::SetDetail(const char* text) {
    // Empty and null texts pass through unmarked, so clearing the detail does not leave the test
    // mark standing alone.
    if (m_test != 0 && text != nullptr && *text != '\0') {
        const std::string marked = std::string(text) + " " + LoadDecoratedString(10063, 0x01);
        CAsyncThread::SetDetail(marked.c_str());
        return;
    }
    CAsyncThread::SetDetail(text);
}

int CBurner::Write(const std::string& volumeLabel) {
    const auto once = [&](int test) {
        if (m_kind == 0)
            return m_drive->WriteImage(m_source.c_str(), m_writeMode, test, m_speed, this);
        return m_drive->WriteDvdVideo(m_source.c_str(), m_extraFolder.c_str(), volumeLabel.c_str(),
                                      test, m_speed, this);
    };
    int result = once(m_test);
    // A result of 0 is done, 1 is cancelled and higher codes are failures. With a test requested,
    // anything but 0 from the test pass is returned and the real write never starts.
    if (m_test == 0 || result != 0)
        return result;
    // A cancel that came as the test write ended must not start the real one.
    if (IsAborted())
        return 1;
    // While m_test is 0, SetDetail leaves the real write's texts unmarked. It is set back
    // afterwards so that GetTest still tells what the job asked for.
    m_test = 0;
    result = once(0);
    m_test = 1;
    return result;
}

std::string CBurner::FailureText(int result) {
    // The general text, kept for any code without a case below.
    unsigned id = 10264;
    switch (result) {
        case 2:
            id = 10049;
            break;
        case 3:
            id = 10133;
            break;
        case 4:
            id = 10057;
            break;
        case 5:
            id = 10058;
            break;
        case 6:
            id = 10056;
            break;
        case 7:
            id = 10064;
            break;
        case 8:
            id = 10022;
            break;
        case 9:
            id = 10042;
            break;
        case 10:
            id = 10047;
            break;
        case 11:
            id = 10043;
            break;
        case 15:
            id = 10018;
            break;
        default:
            break;
    }
    std::string text = result == 15 ? FormatWithoutArguments(Text(id)) : Text(id);
    // The plug-in's own words name the file or the engine's cause.
    const char* why = m_drive->GetErrorText();
    if (why != nullptr && *why != '\0')
        text += std::string(": ") + why;
    return text;
}

int CBurner::Run() {
    // Read once, whatever the kind: the folder write names the volume.
    const std::string volumeLabel = GetSettingString("VolLabel", "QORVELAN");
    // Run returns 1 only when the drive cannot be opened or is not ready. Later failures and
    // cancels return 0 and are told apart by the end state alone.
    if (m_drive == nullptr || !m_drive->Open()) {
        SetEndState(2, Text(10048).c_str());
        return 1;
    }
    if (!m_drive->IsReady()) {
        // Opened, so given back, but nothing else is done to it.
        m_drive->Close();
        SetEndState(2, Text(10051).c_str());
        return 1;
    }
    int result = 0;
    if (m_erase != 0) {
        // The erase cannot be cancelled, and m_test is 0 meanwhile so that its texts are not
        // marked as a test. If it fails, the write is skipped.
        EnableCancel(FALSE);
        const int test = m_test;
        m_test = 0;
        result = m_drive->Erase(TRUE, this);
        m_test = test;
        EnableCancel(TRUE);
    }
    if (result == 0)
        result = Write(volumeLabel);
    // Done for every result, so a failed or cancelled job also gives the drive back.
    m_drive->Eject(TRUE);
    m_drive->Close();
    if (result == 0)
        SetEndState(0, "");
    else if (result == 1)
        SetEndState(1, "");
    else
        SetEndState(2, FailureText(result).c_str());
    return 0;
}
