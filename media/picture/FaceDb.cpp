/*
 * Converts a face cascade to and from text made of white-space separated numbers. The parser reads
 * a header with the window size and totals, then the nested stages, classifiers and features,
 * checking counts before it allocates for them. It fills a local cascade and hands it over only
 * when the totals agree. The writer emits the same order, so the two have to change together.
 */
#include "media/picture/FaceDb.h"

#include <fstream>
#include <locale>
#include <sstream>

namespace {

// Bounds against hostile or damaged files; real cascades stay far below.
constexpr int kMaxWindow = 1024;
constexpr int kMaxStages = 4096;
constexpr int kMaxClassifiers = 1 << 20;
constexpr int kMaxFeatures = 1 << 22;
constexpr int kMaxFeaturesPerClassifier = 64;

// Gives false so that callers can return it directly; error may be null when no reason is wanted.
bool Fail(std::string* error, const std::string& why) {
    if (error)
        *error = why;
    return false;
}

}  // namespace

int FaceDbCascade::ClassifierTotal() const {
    int n = 0;
    for (const auto& s : stages)
        n += static_cast<int>(s.classifiers.size());
    return n;
}

int FaceDbCascade::FeatureTotal() const {
    int n = 0;
    for (const auto& s : stages)
        for (const auto& c : s.classifiers)
            n += static_cast<int>(c.features.size());
    return n;
}

bool ParseFaceDb(const std::string& text, FaceDbCascade& cascade, std::string* error) {
    std::istringstream in(text);
    // A new stream takes the global locale, and one with a decimal comma would stop reading 0.5
    // after the 0.
    in.imbue(std::locale::classic());
    int width = 0, height = 0, stageCount = 0, classifierTotal = 0, featureTotal = 0;
    // A header of "20 20 2 3 7" promises a 20 by 20 window and 2 stages that hold 3 classifiers
    // and 7 features between them.
    if (!(in >> width >> height >> stageCount >> classifierTotal >> featureTotal))
        return Fail(error, "the header is missing or malformed");
    // The upper bound also keeps width times height, at most 1048576, well inside an int.
    if (width <= 2 || height <= 2 || width > kMaxWindow || height > kMaxWindow)
        return Fail(error, "the window size is out of range");
    if (stageCount <= 0 || stageCount > kMaxStages || classifierTotal <= 0 ||
        classifierTotal > kMaxClassifiers || featureTotal <= 0 || featureTotal > kMaxFeatures)
        return Fail(error, "the stage, classifier or feature count is out of range");
    FaceDbCascade out;
    out.width = width;
    out.height = height;
    int classifiers = 0, features = 0;
    for (int s = 0; s < stageCount; ++s) {
        FaceDbStage stage;
        int count = 0;
        if (!(in >> count >> stage.threshold))
            return Fail(error, "stage " + std::to_string(s) + " is cut short");
        // Compared as what is left, so that a huge count cannot overflow the sum.
        if (count <= 0 || count > classifierTotal - classifiers)
            return Fail(error, "stage " + std::to_string(s) +
                                   " has more classifiers than the header's total");
        classifiers += count;
        stage.classifiers.resize(count);
        for (auto& c : stage.classifiers) {
            int n = 0;
            if (!(in >> n) || n <= 0 || n > kMaxFeaturesPerClassifier)
                return Fail(error, "a classifier of stage " + std::to_string(s) +
                                       " has a bad feature count");
            // A plain sum is enough here: features stays within featureTotal, at most 4194304, and
            // n is at most 64, so it cannot overflow.
            if (features + n > featureTotal)
                return Fail(error, "more features than the header's total");
            features += n;
            c.features.resize(n);
            for (auto& r : c.features) {
                if (!(in >> r.x >> r.y >> r.width >> r.height >> r.weight))
                    return Fail(error, "a feature of stage " + std::to_string(s) + " is cut short");
                // Compared with the room left, since x + width could overflow on huge input. In a
                // window 20 wide, a rectangle of width 5 fits at x 15 but not at 16.
                if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0 || r.x > width - r.width ||
                    r.y > height - r.height)
                    return Fail(error, "a feature of stage " + std::to_string(s) +
                                           " lies outside the window");
            }
            if (!(in >> c.threshold >> c.below >> c.above))
                return Fail(error, "a classifier of stage " + std::to_string(s) + " is cut short");
        }
        out.stages.push_back(std::move(stage));
    }
    // The loops only stop the sums from going over the totals; this catches sums that fall short.
    if (classifiers != classifierTotal || features != featureTotal)
        return Fail(error, "the classifiers and features do not add up to the header's totals");
    // The caller's cascade changes only here, so a failed parse leaves it as it was.
    cascade = std::move(out);
    return true;
}

bool ReadFaceDbFile(const char* path, FaceDbCascade& cascade, std::string* error) {
    // Binary mode keeps CR LF line ends as they are; the parser skips both characters as white
    // space.
    std::ifstream f(path ? path : "", std::ios::binary);
    if (!f)
        return Fail(error, std::string(path ? path : "") + ": cannot be opened");
    std::ostringstream text;
    text << f.rdbuf();
    // Collected locally because error may be null and the path still has to go in front.
    std::string why;
    if (!ParseFaceDb(text.str(), cascade, &why))
        return Fail(error, std::string(path) + ": " + why);
    return true;
}

std::string FormatFaceDb(const FaceDbCascade& cascade) {
    // A stream in the classic locale: printf would follow whatever LC_NUMERIC
    // the user interface set. Default float notation at precision 9 is "%.9g".
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(9);
    out << cascade.width << ' ' << cascade.height << ' ' << cascade.stages.size() << ' '
        << cascade.ClassifierTotal() << ' ' << cascade.FeatureTotal() << '\n';
    // Each count precedes its items, and a classifier's threshold and two values follow its
    // features, as ParseFaceDb expects. The line breaks are just white space to it.
    for (const auto& s : cascade.stages) {
        out << s.classifiers.size() << ' ' << s.threshold << '\n';
        for (const auto& c : s.classifiers) {
            out << c.features.size() << '\n';
            for (const auto& r : c.features)
                out << r.x << ' ' << r.y << ' ' << r.width << ' ' << r.height << ' ' << r.weight
                    << '\n';
            out << c.threshold << ' ' << c.below << ' ' << c.above << '\n';
        }
    }
    return out.str();
}
