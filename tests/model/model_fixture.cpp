/*
 * Gives the model tests a window model that runs without a window, real photos or the user's own
 * files. The looks folder is built once and shared by the tests of a run, while each test gets its
 * own scheduler and defaults file. A model is made on request or by opening a fake photo, and work
 * it queues on the scheduler waits until the test runs it. Teardown drops the model first and then
 * deletes the stored edits, presets and library, so tests stay independent.
 */
#include "model_fixture.h"

#include "change_log.h"

#include "edit/edit_store.h"
#include "library/photo_item.h"
#include "model/model_state.h"
#include "looks/cube_file.h"
#include "platform/files.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace k58::test {

// The signals write into one list, so the order of notices is kept across them. Passing this as
// the context ends the signal connections when the log is destroyed.
ChangeLog::ChangeLog(ModelState& model) {
    auto record = [this](ModelState::Prop p) { props.push_back(p); };
    for (auto signal : {&ModelState::photosChanged, &ModelState::editChanged, &ModelState::windowChanged,
                        &ModelState::messagesChanged, &ModelState::photoViewChanged, &ModelState::renderingChanged})
        QObject::connect(&model, signal, this, record);
    onFeatureRowChanged(model, this, [this](ModelRow p) { props.push_back(p); });
}

int ChangeLog::count(ModelRow p) const { return int(std::count(props.begin(), props.end(), p)); }

// The static is filled on the first call; later calls return the same folder without writing
// again.
const fs::path& testLooksFolder() {
    static const fs::path folder = [] {
        // Beside the run's private support folder, so it goes with it.
        fs::path f = supportDirectory().parent_path() / "test-looks";
        fs::create_directories(f);
        auto cube = [&](const char* name, float r, float b) {
            std::vector<float> v;
            // Red is the innermost loop and so changes fastest, blue slowest. The two points per
            // axis give 2 × 2 × 2 = 8 entries of four floats.
            for (int bi = 0; bi < 2; ++bi)
                for (int gi = 0; gi < 2; ++gi)
                    for (int ri = 0; ri < 2; ++ri) v.insert(v.end(), {ri * r, float(gi), bi * b, 1.0f});
            LookLibrary::writeCube(v, 2, name, f / (std::string(name) + ".cube"));
        };
        cube("warm", 1.0f, 0.9f);
        cube("cool", 0.9f, 1.0f);
        const char* looks = R"([
 {"id": "warm", "name": "Warm", "group": "Test", "lightroomGroup": "Test", "note": "", "cube": "warm.cube",
  "profile": "warm.xmp", "film": {"grain": 30}},
 {"id": "cool", "name": "Cool", "group": "Test", "lightroomGroup": "Test", "note": "", "cube": "cool.cube",
  "profile": "cool.xmp"}])";
        writeFileAtomically(f / "looks.json", looks);
        return f;
    }();
    return folder;
}

ModelTest::ModelTest() {
    setenv("QUILLFERN_LOOKS", testLooksFolder().c_str(), 1);
    defaults = std::make_unique<DefaultsStore>(dir / "defaults.json");
}

ModelTest::~ModelTest() {
    model.reset();
    // Edits written by one test must not show in the next.
    std::error_code ec;
    fs::remove_all(EditStore::folder(), ec);
    fs::remove(supportDirectory() / "Presets.json", ec);
    fs::remove(supportDirectory() / "Library.json", ec);
}

// The new model is built while the old one is still alive, and the assignment then destroys the
// old one. References to it end here.
ModelState& ModelTest::makeModel() {
    model = ModelState::make(ModelEnvironment{&scheduler, defaults.get()});
    return *model;
}

void ModelTest::dropModel() { model.reset(); }

QUrl ModelTest::photoURL(const std::string& name) const {
    return QUrl::fromLocalFile(QString::fromStdString((dir.path() / name).string()));
}

Image greyImage(Extent e, float value) { return Image::constant(e, value, value, value, 1); }

void ModelTest::openFakePhoto(Size pixels, bool raw, std::vector<QUrl> more) {
    if (!model) makeModel();
    std::vector<PhotoItem> items{{photoURL(raw ? "open.dng" : "open.jpg")}};
    for (auto& u : more) items.push_back({u});
    model->setPhotos(items);
    model->setCurrentIndex(0);
    model->setSelection({items[0].url});
    SourceInfo info;
    info.url = items[0].url;
    info.isRAW = raw;
    info.asShotKelvin = raw ? 5000 : 5500;
    info.pixelSize = pixels;
    model->setInfo(info);
    // Scales the longer side to about 64 pixels: for 6000 × 4000 the height is 42.67, cut to 42.
    // The lower limit of 1 keeps a very narrow photo from getting an empty proxy.
    double s = 64 / std::max(pixels.width, pixels.height);
    Extent proxy{std::max(1, int(pixels.width * s)), std::max(1, int(pixels.height * s))};
    model->setProxy(std::make_shared<const Image>(greyImage(proxy, 0.18f)));
    model->setDisplay(model->proxy());
}

}  // namespace k58::test
