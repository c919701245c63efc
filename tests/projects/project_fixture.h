#pragma once
// Small shared project folders for the tests, written as the program writes them.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "edit/edit_settings.h"
#include "platform/files.h"
#include "projects/project_records.h"

namespace k58::test {

inline std::string photoIdOf(int i) {
    char id[21];
    std::snprintf(id, sizeof id, "%020x", i + 1);
    return id;
}

// A project of `count` photos whose originals are "/owner/shoot/IMG_NNNN.CR3".
inline ProjectFile projectOf(int count, const std::string& name = "Spring") {
    ProjectFile file{name, 1714555800, "Owner", {}};
    for (int i = 0; i < count; ++i) {
        char photo[32];
        std::snprintf(photo, sizeof photo, "IMG_%04d.CR3", i + 1);
        file.photos.push_back({photoIdOf(i), photo, std::string("/owner/shoot/") + photo});
    }
    return file;
}

inline void writeProject(const std::filesystem::path& folder, const ProjectFile& file) {
    writeFileAtomically(folder / "project.json", encodeProjectFile(file));
}

inline EditSettings exposed(double stops) {
    EditSettings e;
    e.exposure = stops;
    return e;
}

inline std::filesystem::path editOf(const std::filesystem::path& folder, const std::string& person, const std::string& id) {
    return folder / "edits" / person / (id + ".json");
}

inline void writeEdit(const std::filesystem::path& file, const EditSettings& edit) { writeFileAtomically(file, edit.json(true)); }

inline void setModified(const std::filesystem::path& file, double unixSeconds) {
    using namespace std::chrono;
    auto since = duration_cast<std::filesystem::file_time_type::duration>(duration<double>(unixSeconds));
    auto system = system_clock::time_point(duration_cast<system_clock::duration>(since));
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::from_sys(system));
}

inline double modified(const std::filesystem::path& file) {
    using namespace std::chrono;
    auto t = std::filesystem::file_time_type::clock::to_sys(std::filesystem::last_write_time(file));
    return duration<double>(t.time_since_epoch()).count();
}

}  // namespace k58::test
