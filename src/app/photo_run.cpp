/*
 * Opens a photo for the command-line modes in two ways that differ in what a failure costs.
 * openPhotoRun takes its edit from the arguments and carries on without the looks or the proxy
 * when they can't be had; decodedPhoto uses default settings and ends the process on a
 * QuillfernError. Both read the SourceInfo first, because isRAW goes into the decode key.
 */
#include "app/photo_run.h"

#include <QUrl>

#include "app/cli.h"
#include "app/cli_settings.h"
#include "app/library_looks.h"
#include "edit/edit_keys.h"
#include "engine/decode.h"
#include "engine/render_ops.h"
#include "platform/error.h"

namespace k58::cli {

PhotoRun openPhotoRun(const std::string& photo) {
    std::optional<RunLooks> looks;
    try {
        looks.emplace();
    } catch (const QuillfernError&) {
        // Without the looks the edit is drawn without its look.
    }
    // Gives an empty list when --look is absent, its id is unknown or the looks failed to open.
    const LookReader filmLooks = [&looks]() -> std::vector<Look> {
        const auto id = value("--look");
        const std::optional<Look> look = id && looks ? looks->look(*id) : std::nullopt;
        return look ? std::vector<Look>{*look} : std::vector<Look>{};
    };
    PhotoRun run;
    run.edit = cliSettings(filmLooks);
    const QUrl url = fileURL(photo);
    run.info = SourceInfo::read(url);
    const DecodeKey key = run.edit.decodeKey(run.info.isRAW);
    try {
        run.proxy = Decoding::makeProxy(url, 1200, key, 0);
    } catch (const std::exception&) {
    }
    try {
        if (run.edit.lookID && looks) run.look = looks->look(*run.edit.lookID);
    } catch (const QuillfernError&) {
    }
    if (run.info.isRAW) run.decoded = key;
    return run;
}

DecodedPhoto decodedPhoto(const std::string& photo, int longEdge) {
    const QUrl url = fileURL(photo);
    const SourceInfo info = SourceInfo::read(url);
    const DecodeKey key = EditSettings().decodeKey(info.isRAW);
    try {
        // Baked inside the try, so an error that comes up only in rendering also reaches fail.
        return {Offscreen::bake(Decoding::scaled(Decoding::decode(url, longEdge, key, 0), longEdge)), info, key};
    } catch (const QuillfernError&) {
        fail("decode");
    }
}

}  // namespace k58::cli
