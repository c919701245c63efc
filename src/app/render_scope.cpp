// "--render-scope kind photo out.png": one scope of the finished picture, as the window's
// scope panel draws it, written as a PNG.
#include "app/cli.h"
#include "app/debug_image.h"
#include "app/photo_run.h"
#include "app/mode_bodies.h"
#include "colour/look.h"
#include "edit/edit_keys.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/scopes.h"
#include "platform/error.h"

#include <QUrl>

namespace k58::cli {

// Renders the photo with its own edit and look, then draws the scope from that finished picture.
// Needs three arguments after the one at index: kind, photo and output path. The kind is checked
// first, so a mistyped one ends the run before the photo is opened.
void renderScopeMode(int index) {
    const auto& args = arguments();
    const std::string kind = args[size_t(index) + 1], photo = args[size_t(index) + 2], out = args[size_t(index) + 3];
    std::optional<ScopePicture> picture;
    if (kind == "waveform") picture = ScopePicture::waveform;
    else if (kind == "parade") picture = ScopePicture::parade;
    else if (kind == "vectorscope") picture = ScopePicture::vectorscope;
    else if (kind != "histogram") fail("unknown scope");

    PhotoRun run = openPhotoRun(photo);
    if (!run.proxy) fail("can't open");
    const EditSettings& edit = run.edit;
    Engine engine;
    // A run without a look passes a null pointer, and the cubes then come from the edit alone.
    Cubes cubes = engine.cubes(edit, run.look ? &*run.look : nullptr, nullptr);
    auto finished = engine.process(*run.proxy, edit, cubes, run.info, run.decoded);
    std::optional<QImage> scope;
    // A failed render leaves the scope empty, which the check below turns into an error before a
    // file is written.
    if (picture && finished) scope = Scopes::picture(*finished, *picture);
    if (!scope) fail("no scope");
    writePNG(*scope, out);
}

}  // namespace k58::cli
