// Feeds arbitrary bytes to the readers of a photo's own files in the support folder; the
// first byte picks the file: its edit (the last good copy too), its edit history or its
// grade snapshots. Each reads or gives nothing, never crashes, and what it read writes
// and reads back.
#include "colour/grade_snapshot.h"
#include "edit/edit_settings.h"
#include "edit/edit_store.h"
#include "library/history_store.h"

#include <QUrl>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "store_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto root = k58::fuzz::privateSupport();
    const QUrl photo = QUrl::fromLocalFile(QString::fromStdString((root / "photos" / "photo.jpg").string()));
    const std::string_view bytes = k58::fuzz::text(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
    case 1: {
        // 1: the edit file is damaged, the bytes are its last good copy.
        const bool lastGood = data[0] % 4 == 1;
        k58::fuzz::put(k58::EditStore::file(photo), lastGood ? "{damaged" : bytes);
        k58::fuzz::put(k58::EditStore::lastGoodFile(photo), bytes);
        if (auto edit = k58::EditStore::load(photo)) {
            if (!k58::EditSettings::decode(edit->json(false))) std::abort();
        }
        break;
    }
    case 2:
        k58::fuzz::put(k58::HistoryStore::file(photo), bytes);
        for (const auto& step : k58::HistoryStore::load(photo))
            if (!k58::EditSettings::decode(step.json(false))) std::abort();
        break;
    case 3:
        k58::fuzz::put(k58::SnapshotStore::file(photo), bytes);
        for (const auto& snapshot : k58::SnapshotStore::load(photo)) {
            const nlohmann::json j = nlohmann::json::parse(toJson(snapshot).dump());
            if (!(k58::fromJson(j, static_cast<k58::GradeSnapshot*>(nullptr)) == snapshot)) std::abort();
        }
        break;
    }
    return 0;
}
