/*
 * Builds a DVD-Video image from a tree of nodes and checks that it fits the medium. The
 * constructor hands the tree to Build, which mirrors it as folders and symbolic links in a scratch
 * folder, runs genisoimage over that mirror and measures the result. Each step depends on the one
 * before, and the first failure puts its reason in m_error and ends the build.
 */
#include "platform/burnengine/BridgeImage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/win/ChildProcess.h"

namespace fs = std::filesystem;

void CCdpNode::Add(CCdpNode* parent, int) {
    // A node that already has a parent is left where it is, so two parents never own the same
    // node.
    if (parent == nullptr || m_parent != nullptr)
        return;
    m_parent = parent;
    parent->m_children.emplace_back(this);
}

void CCdpNode::Remove() {
    if (m_parent == nullptr)
        return;
    auto& siblings = m_parent->m_children;
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [this](const std::unique_ptr<CCdpNode>& n) { return n.get() == this; });
    if (it != siblings.end()) {
        // The pointer is released before the erase, which would otherwise delete this very node.
        it->release();
        siblings.erase(it);
    }
    m_parent = nullptr;
}

CCdpFileSysNode::CCdpFileSysNode(const char* name, const char* sourcePath, const char*, const void*,
                                 LONGLONG, LONGLONG)
    : m_name(name != nullptr ? name : ""), m_source(sourcePath != nullptr ? sourcePath : "") {}

namespace {

// ISO 9660 volume identifiers hold 32 d-characters; players show the UDF
// one, which genisoimage takes from the same option.
std::string VolumeId(const std::string& name) {
    // Letters are raised, separators become underscores and other characters are dropped, so "My
    // Film: 2" gives "MY_FILM_2". A name with nothing usable in it falls back to DVD_VIDEO.
    std::string id;
    for (char c : name) {
        if (id.size() == 32)
            break;
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '_')
            id += char(std::toupper(u));
        else if (c == ' ' || c == '-' || c == '.')
            id += '_';
    }
    return id.empty() ? "DVD_VIDEO" : id;
}

// Recreates the children of node inside dir, depth first, and stops at the first failure. The cast
// relies on every node below the root being a CCdpFileSysNode. The root's own name is not used.
bool Mirror(const CCdpNode& node, const fs::path& dir, std::string& error) {
    for (const auto& child : node.Children()) {
        const auto* n = static_cast<const CCdpFileSysNode*>(child.get());
        const std::string& name = n->Name();
        // Such names would point at dir itself, its parent or some other folder instead of a new
        // entry in dir.
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
            error = "\"" + name + "\": not a usable file name";
            return false;
        }
        std::error_code ec;
        const fs::path target = dir / name;
        if (n->IsFolder()) {
            fs::create_directory(target, ec);
            // With ec clear the failure came from the nested call, which has already filled in
            // error, so only a failed folder creation writes a message here.
            if (ec || !Mirror(*n, target, error)) {
                if (ec)
                    error = target.string() + ": " + ec.message();
                return false;
            }
        } else {
            struct stat st {};
            if (::stat(n->Source().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
                error = n->Source() + ": not a readable file";
                return false;
            }
            // The link target is made absolute because a relative one would be resolved from the
            // folder of the link, not from the current folder. A second file of the same name
            // fails here, as the link already exists.
            fs::create_symlink(fs::absolute(n->Source()), target, ec);
            if (ec) {
                error = target.string() + ": " + ec.message();
                return false;
            }
        }
    }
    return true;
}

}  // namespace

CCdpDvdFileSysInterface::CCdpDvdFileSysInterface(BOOL& ok, CCdxTOC&, CCdxDeviceMgr*, CCdxLog* log,
                                                 CCdpFileSysNode* root, CCdpImageData& data,
                                                 const void*) {
    if (!ok)
        return;
    if (!Build(root, data)) {
        ok = FALSE;
        if (log != nullptr)
            log->Message(new CCdxLog::Record{9, m_error});
    }
}

CCdpDvdFileSysInterface::~CCdpDvdFileSysInterface() = default;

bool CCdpDvdFileSysInterface::Build(CCdpFileSysNode* root, const CCdpImageData& data) {
    if (root == nullptr || data.m_kind != 33) {
        m_error = "no DVD-Video file tree";
        return false;
    }
    if (!m_folder.Make("pxvn-dvdfs")) {
        m_error = pixvane::win::ScratchBase() + "/pxvn-dvdfs-XXXXXX: cannot make a work folder";
        return false;
    }
    // The mirror gets a sub-folder of its own, so the image written beside it does not become part
    // of its own input.
    const fs::path tree = fs::path(m_folder.Path()) / "tree";
    std::error_code ec;
    fs::create_directory(tree, ec);
    if (ec || !Mirror(*root, tree, m_error))
        return false;
    const std::string image = m_folder.Path() + "/image.iso";
    // Rock Ridge keeps the full names of the extra files for ISO 9660 readers
    // (genisoimage leaves Joliet out of a DVD-Video layout); UDF has them anyway.
    std::vector<std::string> args = {"genisoimage",
                                     "-quiet",
                                     "-follow-links",
                                     "-dvd-video",
                                     "-udf",
                                     "-r",
                                     "-V",
                                     VolumeId(data.m_volumeName),
                                     "-o",
                                     image,
                                     tree.string()};
    const pixvane::win::ChildResult run = pixvane::win::RunChild({.args = args});
    if (!run.started || run.exitCode != 0) {
        m_error = run.started ? "genisoimage failed: " + run.lastLines
                              : "genisoimage cannot be run (is it installed?): " + run.lastLines;
        return false;
    }
    struct stat st {};
    if (::stat(image.c_str(), &st) != 0 || st.st_size <= 0 || st.st_size % 2048 != 0) {
        m_error = image + ": genisoimage left no usable image";
        return false;
    }
    m_sectors = st.st_size / 2048;
    // With m_start 1000 and m_endLimit 5000, an image of 4001 sectors would end at 5001 and is
    // refused, and the message gives 4000 as the room.
    if (data.m_endLimit > 0 && data.m_start + m_sectors > data.m_endLimit) {
        m_error = "the DVD-Video file system needs " + std::to_string(m_sectors) +
                  " sectors, the medium has " + std::to_string(data.m_endLimit - data.m_start);
        return false;
    }
    // Set last, so ImagePath() stays empty after every failure, even when m_sectors already holds
    // a size.
    m_image = image;
    return true;
}
