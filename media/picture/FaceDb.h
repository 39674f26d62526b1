#pragma once

// The text form of the face cascade ("Face.db"): numbers separated by white
// space, read and written in the "C" locale. The detector reads it at first
// use; tools/face_db makes it from a Haar cascade at build time.

#include <string>
#include <vector>

struct FaceDbRect {
    int x = 0, y = 0, width = 0, height = 0;
    float weight = 0;
};

struct FaceDbClassifier {
    std::vector<FaceDbRect> features;
    float threshold = 0, below = 0, above = 0;
};

struct FaceDbStage {
    float threshold = 0;
    std::vector<FaceDbClassifier> classifiers;
};

struct FaceDbCascade {
    int width = 0, height = 0;
    std::vector<FaceDbStage> stages;

    int ClassifierTotal() const;
    int FeatureTotal() const;
};

// FALSE with a reason when the text is not a complete cascade: a short or
// malformed file, counts out of bounds, or totals that differ from the header.
bool ParseFaceDb(const std::string& text, FaceDbCascade& cascade, std::string* error);
bool ReadFaceDbFile(const char* path, FaceDbCascade& cascade, std::string* error);

// Floats keep nine significant digits, so a written cascade reads back to the
// same values and the same bytes.
std::string FormatFaceDb(const FaceDbCascade& cascade);
