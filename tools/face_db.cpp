// Makes the face cascade "Face.db" from a stump-based Haar cascade in
// OpenCV's XML form (Debian's opencv-data ships the frontal-face one), so no
// trained numbers are ever typed in by hand.
//
//   face_db CASCADE.xml OUTPUT
//
// Each weak classifier becomes one classifier of the text form: its feature
// rectangles with their weights, then its threshold and the two leaf values
// (below the threshold, above it).

#include <QFile>
#include <QXmlStreamReader>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "media/picture/FaceDb.h"
#include "platform/win/AtomicFile.h"

namespace {

// An XML element reduced to its name, its own text and its child elements; attributes are not
// kept. Children are held by pointer, so a node stays at the same address while its parent's list
// grows, which ReadTree depends on.
struct Node {
    std::string name;
    std::string text;
    std::vector<std::unique_ptr<Node>> children;

    // Looks at direct children only and returns the first match in document order, or null, which
    // Numbers and Int accept as well.
    const Node* Child(const char* n) const {
        for (const auto& c : children)
            if (c->name == n)
                return c.get();
        return nullptr;
    }
};

// Builds the tree under root, which stays nameless: the document element becomes its child, which
// is why Convert starts with root.Child("opencv_storage").
bool ReadTree(const char* path, Node& root, std::string& error) {
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        error = "cannot be opened";
        return false;
    }
    QXmlStreamReader xml(&file);
    // The path of open elements, innermost last. Its pointers own nothing; each node belongs to
    // its parent's children.
    std::vector<Node*> stack{&root};
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
            case QXmlStreamReader::StartElement: {
                auto n = std::make_unique<Node>();
                n->name = xml.name().toString().toStdString();
                Node* raw = n.get();
                stack.back()->children.push_back(std::move(n));
                stack.push_back(raw);
                break;
            }
            case QXmlStreamReader::EndElement:
                stack.pop_back();
                break;
            case QXmlStreamReader::Characters:
                // Text is appended because the reader may deliver one element's characters in
                // several pieces, for instance around a comment or a child element.
                stack.back()->text += xml.text().toString().toStdString();
                break;
            default:
                break;
        }
    }
    // atEnd() also turns true after a parse error, so without this test a broken document would
    // pass as a shorter tree.
    if (xml.hasError()) {
        error = xml.errorString().toStdString();
        return false;
    }
    return true;
}

// Reads numbers separated by white space until strtod can consume nothing more. A null node gives
// an empty list, and text such as "6 4 x" gives just 6 and 4, so callers check how many they got.
std::vector<double> Numbers(const Node* n) {
    std::vector<double> out;
    if (!n)
        return out;
    const char* p = n->text.c_str();
    char* end = nullptr;
    for (;;) {
        const double v = std::strtod(p, &end);
        if (end == p)
            break;
        out.push_back(v);
        p = end;
    }
    return out;
}

// Gives -1 unless the text yields exactly one number; a fraction is cut off.
int Int(const Node* n) {
    const auto v = Numbers(n);
    return v.size() == 1 ? static_cast<int>(v[0]) : -1;
}

// Appends stages to out, so out must come in empty; after a failure it may be partly filled.
bool Convert(const Node& root, FaceDbCascade& out, std::string& error) {
    const Node* top = root.Child("opencv_storage");
    const Node* cascade = top ? top->Child("cascade") : nullptr;
    if (!cascade) {
        error = "no <cascade> element (only the current cascade form is read)";
        return false;
    }
    const Node* type = cascade->Child("featureType");
    if (!type || type->text.find("HAAR") == std::string::npos) {
        error = "not a Haar cascade";
        return false;
    }
    out.width = Int(cascade->Child("width"));
    out.height = Int(cascade->Child("height"));
    const Node* stages = cascade->Child("stages");
    const Node* features = cascade->Child("features");
    if (out.width <= 0 || out.height <= 0 || !stages || !features) {
        error = "window size, stages or features missing";
        return false;
    }
    // Entry i holds the rectangles of the i-th feature, the numbering classifiers use, so no
    // feature may be skipped or reordered here.
    std::vector<std::vector<FaceDbRect>> rects;
    for (const auto& f : features->children) {
        // A missing element counts as upright, but an unreadable one gives -1 and is refused.
        if (const Node* tilted = f->Child("tilted"); tilted && Int(tilted) != 0) {
            error = "tilted features are not supported";
            return false;
        }
        const Node* rs = f->Child("rects");
        if (!rs) {
            error = "a feature without rectangles";
            return false;
        }
        std::vector<FaceDbRect> list;
        for (const auto& r : rs->children) {
            const auto v = Numbers(r.get());
            if (v.size() != 5) {
                error = "a rectangle is not x y width height weight";
                return false;
            }
            list.push_back({static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                            static_cast<int>(v[3]), static_cast<float>(v[4])});
        }
        rects.push_back(std::move(list));
    }
    for (const auto& s : stages->children) {
        FaceDbStage stage;
        const auto thr = Numbers(s->Child("stageThreshold"));
        const Node* weak = s->Child("weakClassifiers");
        if (thr.size() != 1 || !weak) {
            error = "a stage without threshold or classifiers";
            return false;
        }
        stage.threshold = static_cast<float>(thr[0]);
        for (const auto& w : weak->children) {
            const auto nodes = Numbers(w->Child("internalNodes"));
            const auto leaves = Numbers(w->Child("leafValues"));
            // A stump: one node whose two branches are leaves.
            if (nodes.size() != 4 || leaves.size() != 2 || nodes[0] != 0 || nodes[1] != -1) {
                // The four numbers are left branch, right branch, feature index and threshold; 0
                // and -1 stand for the first and second leaf. With "0 -1 52 0.004" and leaves "0.5
                // -0.3", feature 52 is compared with 0.004, below becomes 0.5 and above -0.3.
                error = "only stump classifiers are supported";
                return false;
            }
            const int index = static_cast<int>(nodes[2]);
            if (index < 0 || index >= static_cast<int>(rects.size())) {
                error = "a classifier names a missing feature";
                return false;
            }
            FaceDbClassifier c;
            // Copied, not moved, since several classifiers may name the same feature.
            c.features = rects[index];
            c.threshold = static_cast<float>(nodes[3]);
            c.below = static_cast<float>(leaves[0]);
            c.above = static_cast<float>(leaves[1]);
            stage.classifiers.push_back(std::move(c));
        }
        out.stages.push_back(std::move(stage));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: face_db CASCADE.xml OUTPUT\n");
        return 2;
    }
    Node root;
    FaceDbCascade cascade;
    std::string error;
    // Convert runs only when the tree was read completely, so error holds the message of the step
    // that failed.
    if (!ReadTree(argv[1], root, error) || !Convert(root, cascade, error)) {
        std::fprintf(stderr, "face_db: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::string text = FormatFaceDb(cascade);
    // The text is parsed again before the output is opened, so a cascade the parser refuses never
    // reaches the file. Only the parser's success is tested; the values in check are not compared.
    FaceDbCascade check;
    if (!ParseFaceDb(text, check, &error)) {
        std::fprintf(stderr, "face_db: %s: the converted cascade does not read back: %s\n", argv[1],
                     error.c_str());
        return 1;
    }
    pixvane::AtomicFile out;
    // The calls stop at the first failure, and Commit comes only after the whole text was written.
    if (!out.Open(argv[2]) || !out.Write(text.data(), text.size()) || !out.Commit()) {
        std::fprintf(stderr, "face_db: %s: cannot be written: %s\n", argv[2],
                     std::strerror(out.Error()));
        return 1;
    }
    std::printf("face_db: %d stages, %d classifiers, %d rectangles\n",
                static_cast<int>(cascade.stages.size()), cascade.ClassifierTotal(),
                cascade.FeatureTotal());
    return 0;
}
