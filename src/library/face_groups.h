#pragma once
// Faces into people: every face of the search index grouped with the faces that look like
// it, named groups first (in the people list's order), then unnamed groups, largest first.
// Naming a group ties its faces to a person, merging groups given the same name. No state
// of its own; each grouping starts from the index as it is.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "library/search_index.h"

namespace k58 {

struct FaceGroup {
    std::string id;                   // a person's id, or "group-" + key + "-" + face index
    std::optional<std::string> name;  // the person's name; none for an unnamed group
    std::vector<std::pair<std::string, std::int64_t>> faces;  // photo key, face index

    // Groups are told apart by id, name and size alone.
    friend bool operator==(const FaceGroup& a, const FaceGroup& b) {
        return a.id == b.id && a.name == b.name && a.faces.size() == b.faces.size();
    }
    // The distinct photo keys of its faces, in order of first appearance.
    std::vector<std::string> photoKeys() const;
};

struct FaceGroups {
    static constexpr float joinBelow = 0.62f;
    // The face network's prints of one face lie within about 0.11 of each other (Euclidean,
    // unit vectors; the same face shifted, scaled, darkened, mirrored or grey), face-sized
    // boxes on other things from about 0.60 and another person's face 0.88 away: 0.62 then
    // stands for 0.5, leaving the same person in other photos more room than the same photo
    // changed. Pattern prints are compared as they are, and prints of different kinds never meet.
    static constexpr float faceNetworkScale = 1.24f;
    // The face recognition network's prints of one person lie within 0.28 of each other for
    // 95 % of pairs (photos cropped, scaled to a third, turned 15°, relit, mirrored; other
    // photos of the same person), two people's from 0.30 and 95 % from 0.43. Grouping 339
    // such faces of 37 people put one face among another person's at 0.33, ten at 0.35 and
    // sixteen at 0.37: 0.33 stands for 0.62, splitting a person now and then (naming both
    // parts alike joins them) rather than merging two.
    static constexpr float faceRecognitionScale = 0.62f / 0.33f;
    // What a kind's print distances are multiplied by before they meet joinBelow.
    static float scaleOf(PrintKind kind);
    static constexpr std::size_t printsPerPerson = 12;

    // The groups of these entries and people. Entries are visited in key order. Two faces of
    // one photo are two people: a group holds at most one face of each photo, but for faces
    // named as the same person.
    static std::vector<FaceGroup> group(const std::unordered_map<std::string, SearchEntry>& entries,
                                        const std::vector<Person>& people);
    // The same from the index (two short holds of its lock for the copies); with `known`, only
    // the entries of those photo keys (the photos the library still holds, so a group counts
    // the photos it shows).
    static std::vector<FaceGroup> now(SearchIndex& index, const std::unordered_set<std::string>* known = nullptr);

    // Names a group: the name trimmed of spaces and tabs; an empty one does nothing (false).
    // The person is the first whose name equals it ignoring case, else a new one with a fresh
    // id; a renamed group's former person leaves the list. Every face of the group still in
    // the index then carries the person's id; the people list and the index are written.
    static bool name(SearchIndex& index, const FaceGroup& group, const std::string& name);
    // "Someone (N photos)" for an unnamed group, else its name.
    static std::string title(const FaceGroup& group);
};

}  // namespace k58
