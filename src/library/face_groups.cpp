/*
 * Turns the faces of the search index into groups and writes names back to it. group() collects
 * the decodable prints in key order, keeps named faces with their people, then places the rest in
 * one pass: a face joins its nearest person, else its nearest unnamed group, else founds a new
 * one. now() feeds it copies taken from the index. name() goes the other way, storing a person's
 * id on the group's faces, which the next grouping reads as named.
 */
#include "library/face_groups.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include <QString>

#include "platform/uuid.h"

namespace k58 {

std::vector<std::string> FaceGroup::photoKeys() const {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& [key, index] : faces)
        if (seen.insert(key).second) out.push_back(key);
    return out;
}

namespace {

// The pointers borrow from the entries map given to group(), so a Face must not outlive it.
struct Face {
    const std::string* key;
    std::int64_t index;
    std::vector<float> print;
    PrintKind kind;
    const std::optional<std::string>* person;
};

// Prints that cannot be compared get the largest float, which is never below joinBelow. Otherwise
// the scale brings each kind to one threshold: a faceNetwork distance of 0.5 becomes 0.5 × 1.24 =
// 0.62.
float distance(const Face& a, const Face& b) {
    const float none = std::numeric_limits<float>::max();
    if (a.kind != b.kind) return none;
    const auto d = printDistance(a.print, b.print);
    if (!d) return none;
    return *d * FaceGroups::scaleOf(a.kind);
}

}  // namespace

std::vector<FaceGroup> FaceGroups::group(const std::unordered_map<std::string, SearchEntry>& entries,
                                         const std::vector<Person>& people) {
    // The unordered map has no fixed order, and the pass below depends on order, so sorting keeps
    // the groups repeatable.
    std::map<std::string_view, const SearchEntry*> sorted;
    for (const auto& [k, e] : entries) sorted.emplace(k, &e);
    std::vector<Face> faces;
    for (const auto& [k, e] : sorted)
        for (std::size_t i = 0; i < e->faces.size(); ++i) {
            const FaceEntry& f = e->faces[i];
            if (!f.print) continue;
            auto print = decodePrint(*f.print);
            if (!print) continue;
            // The index is the face's place in its entry, counting those skipped for want of a
            // print, because name() uses it to find the face again.
            faces.push_back({&entries.find(std::string(k))->first, std::int64_t(i), std::move(*print),
                             *printKind(*f.print), &f.person});
        }

    // A face tied to an id missing from the people list is treated as unnamed and placed afresh.
    std::set<std::string> known;
    for (const auto& p : people) known.insert(p.id);
    // A person's prints, in face order; the people in list order.
    std::map<std::string, std::vector<const Face*>> personPrints;
    // These pointers, and the founders' below, point into the faces vector, which must not grow
    // from here on.
    for (const auto& f : faces)
        if (*f.person && known.contains(**f.person)) personPrints[**f.person].push_back(&f);
    std::vector<const std::string*> order;
    for (const auto& p : people)
        if (personPrints.contains(p.id) &&
            std::none_of(order.begin(), order.end(), [&](const std::string* id) { return *id == p.id; }))
            order.push_back(&p.id);

    std::vector<std::optional<std::string>> assigned(faces.size());
    // The photos each person has a face in so far, named ones first: (person id, photo key).
    std::set<std::pair<std::string_view, std::string_view>> personPhotos;
    for (const auto& f : faces)
        if (*f.person && personPrints.contains(**f.person)) personPhotos.emplace(**f.person, *f.key);
    std::vector<std::vector<std::size_t>> clusters;
    std::vector<const Face*> founders;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const Face& f = faces[i];
        if (*f.person && personPrints.contains(**f.person)) {
            assigned[i] = **f.person;
            continue;
        }
        // Two faces of one photo are two people: a person or group that has a face in this
        // photo already takes no other. (Faces come photo by photo, so a group's faces of this
        // photo are its last ones.)
        float best = joinBelow;
        const std::string* bestPerson = nullptr;
        for (const std::string* id : order) {
            if (personPhotos.contains({*id, *f.key})) continue;
            const auto& prints = personPrints[*id];
            // Only prints of faces already named are compared, at most the first 12. Faces
            // assigned during this pass are not added, so a person cannot drift from one lookalike
            // to the next.
            for (std::size_t j = 0; j < std::min(prints.size(), printsPerPerson); ++j) {
                const float d = distance(f, *prints[j]);
                // Strictly less: a tie keeps the person earlier in the list, and a distance of
                // exactly joinBelow does not join.
                if (d < best) {
                    best = d;
                    bestPerson = id;
                }
            }
        }
        if (bestPerson) {
            assigned[i] = *bestPerson;
            personPhotos.emplace(*bestPerson, *f.key);
            continue;
        }
        best = joinBelow;
        std::optional<std::size_t> cluster;
        for (std::size_t c = 0; c < founders.size(); ++c) {
            if (*faces[clusters[c].back()].key == *f.key) continue;
            // Compared with the founder, not the later members. A face 0.4 from a member but 0.7
            // from the founder stays out, which stops chains of small steps from joining
            // strangers.
            const float d = distance(f, *founders[c]);
            if (d < best) {
                best = d;
                cluster = c;
            }
        }
        if (cluster) {
            clusters[*cluster].push_back(i);
        } else {
            clusters.push_back({i});
            founders.push_back(&f);
        }
    }

    std::vector<FaceGroup> named;
    for (const auto& p : people) {
        FaceGroup g{p.id, p.name, {}};
        for (std::size_t i = 0; i < faces.size(); ++i)
            if (assigned[i] == p.id) g.faces.emplace_back(*faces[i].key, faces[i].index);
        // An id listed twice among the people still gives one group.
        if (!g.faces.empty() && std::none_of(named.begin(), named.end(), [&](const FaceGroup& n) { return n.id == p.id; }))
            named.push_back(std::move(g));
    }
    std::vector<FaceGroup> unnamed;
    for (const auto& c : clusters) {
        // A face that matched nothing is left out of the result.
        if (c.size() < 2) continue;
        const Face& first = faces[c.front()];
        FaceGroup g{"group-" + *first.key + "-" + std::to_string(first.index), std::nullopt, {}};
        for (std::size_t i : c) g.faces.emplace_back(*faces[i].key, faces[i].index);
        unnamed.push_back(std::move(g));
    }
    // Stable, so groups of equal size stay in the order they were founded.
    std::stable_sort(unnamed.begin(), unnamed.end(),
                     [](const FaceGroup& a, const FaceGroup& b) { return a.faces.size() > b.faces.size(); });
    named.insert(named.end(), std::make_move_iterator(unnamed.begin()), std::make_move_iterator(unnamed.end()));
    return named;
}

float FaceGroups::scaleOf(PrintKind kind) {
    switch (kind) {
    case PrintKind::pattern: return 1.0f;
    case PrintKind::faceNetwork: return faceNetworkScale;
    case PrintKind::faceRecognition: return faceRecognitionScale;
    }
    return 1.0f;
}

std::vector<FaceGroup> FaceGroups::now(SearchIndex& index, const std::unordered_set<std::string>* known) {
    std::unordered_map<std::string, SearchEntry> entries;
    {
        // Held for the copying alone; the slow comparing runs after it is let go, and people()
        // takes a hold of its own.
        std::lock_guard hold(index.lock);
        if (!known) {
            entries = index.entries;
        } else {
            for (const auto& [key, entry] : index.entries)
                if (known->contains(key) && !entry.faces.empty()) entries.emplace(key, entry);
        }
    }
    return group(entries, index.people());
}

bool FaceGroups::name(SearchIndex& index, const FaceGroup& group, const std::string& typed) {
    const QString trimmed = [&] {
        QString t = QString::fromStdString(typed);
        qsizetype a = 0, b = t.size();
        auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
        while (a < b && blank(t[a])) ++a;
        while (b > a && blank(t[b - 1])) --b;
        return t.mid(a, b - a);
    }();
    if (trimmed.isEmpty()) return false;
    const std::string name = trimmed.toStdString();
    std::vector<Person> people = index.people();
    auto target = std::find_if(people.begin(), people.end(), [&](const Person& p) {
        return QString::fromStdString(p.name).compare(trimmed, Qt::CaseInsensitive) == 0;
    });
    Person person;
    if (target != people.end()) {
        // A copy, because the erase below shifts the list and would leave the iterator pointing
        // elsewhere.
        person = *target;
    } else {
        person = {Uuid::random().text(), name};
        people.push_back(person);
    }
    // Renaming "Ann" to "Bob" drops Ann from the list. Typing "ann" finds Ann herself, so the ids
    // match, she stays, and her stored spelling is kept.
    if (group.name && *group.name != name && group.id != person.id) {
        auto former = std::find_if(people.begin(), people.end(), [&](const Person& p) { return p.id == group.id; });
        if (former != people.end()) people.erase(former);
    }
    // The list goes in before the faces, so a grouping made in between does not meet an id it
    // cannot find.
    index.setPeople(people);
    for (const auto& [key, faceIndex] : group.faces) {
        auto entry = index.entry(key);
        // The index may have changed since the group was made, so a vanished entry or face is
        // passed over.
        if (!entry || faceIndex < 0 || faceIndex >= std::int64_t(entry->faces.size())) continue;
        entry->faces[std::size_t(faceIndex)].person = person.id;
        index.store(key, std::move(*entry));
    }
    index.save();
    return true;
}

std::string FaceGroups::title(const FaceGroup& group) {
    if (group.name) return *group.name;
    // Unnamed groups from group() hold at least two faces, each of a different photo, so the
    // plural fits.
    return "Someone (" + std::to_string(group.photoKeys().size()) + " photos)";
}

}  // namespace k58
