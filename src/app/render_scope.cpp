// "--render-scope kind photo out.png": one scope of the finished picture, as the window's
// scope panel draws it, written as a PNG.
#include "app/cli.h"
#include "app/cli_settings.h"
#include "app/debug_image.h"
#include "app/library_looks.h"
#include "app/mode_bodies.h"
#include "colour/look.h"
#include "edit/edit_keys.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/scopes.h"
#include "platform/error.h"

#include <QUrl>

namespace k58::cli {

void renderScopeMode(int index) {
    const auto& args = arguments();
    const std::string kind = args[size_t(index) + 1], photo = args[size_t(index) + 2], out = args[size_t(index) + 3];
    std::optional<ScopePicture> picture;
    if (kind == "waveform") picture = ScopePicture::waveform;
    else if (kind == "parade") picture = ScopePicture::parade;
    else if (kind == "vectorscope") picture = ScopePicture::vectorscope;
    else if (kind != "histogram") fail("unknown scope");

    std::optional<RunLooks> looks;
    try {
        looks.emplace();
    } catch (const QuillfernError&) {
        // Without the looks the edit is rendered without its look.
    }
    const LookReader filmLooks = [&looks]() -> std::vector<Look> {
        const auto id = value("--look");
        const std::optional<Look> look = id && looks ? looks->look(*id) : std::nullopt;
        return look ? std::vector<Look>{*look} : std::vector<Look>{};
    };
    EditSettings edit = cliSettings(filmLooks);
    Engine engine;
    const QUrl url = fileURL(photo);
    const SourceInfo info = SourceInfo::read(url);
    const DecodeKey key = edit.decodeKey(info.isRAW);
    std::optional<Image> proxy;
    try {
        proxy = Decoding::makeProxy(url, 1200, key, 0);
    } catch (const std::exception&) {
    }
    if (!proxy) fail("can't open");
    std::optional<Look> look;
    try {
        if (edit.lookID && looks) look = looks->look(*edit.lookID);
    } catch (const QuillfernError&) {
    }
    Cubes cubes = engine.cubes(edit, look ? &*look : nullptr, nullptr);
    std::optional<DecodeKey> decoded;
    if (info.isRAW) decoded = key;
    auto finished = engine.process(*proxy, edit, cubes, info, decoded);
    std::optional<QImage> scope;
    if (picture && finished) scope = Scopes::picture(*finished, *picture);
    if (!scope) fail("no scope");
    writePNG(*scope, out);
}

}  // namespace k58::cli
