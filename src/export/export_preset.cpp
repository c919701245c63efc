#include "export/export_preset.h"

#include "engine/output_sharpen.h"
#include "platform/files.h"
#include "platform/json_read.h"
#include "platform/list_store.h"

#include <nlohmann/json.hpp>

#include <QString>

namespace k58 {

namespace {

const char* colourSpaceTitle(ExportColorSpace c) {
    switch (c) {
    case ExportColorSpace::sRGB: return "sRGB (web)";
    case ExportColorSpace::displayP3: return "Display P3 (wide colour)";
    case ExportColorSpace::adobeRGB: return "Adobe RGB (print)";
    }
    return "sRGB (web)";
}

ExportOutput output(ExportFormat format, ExportColorSpace space, std::optional<int> longEdge, double quality,
                    std::optional<OutputSharpen> sharpen, std::string subfolder = {}) {
    ExportOutput o;
    o.options.format = format;
    o.options.colorSpace = space;
    o.options.longEdge = longEdge;
    o.options.quality = quality;
    o.options.sharpenFor = sharpen;
    o.options.sharpenAmount = SharpenAmount::standard;
    o.subfolder = std::move(subfolder);
    return o;
}

ExportPreset makeBuiltIn(int n, std::string name, std::vector<ExportOutput> outputs) {
    ExportPreset p;
    p.id = *Uuid::parse("0000000E-0000-0000-0000-00000000000" + std::to_string(n));
    p.name = std::move(name);
    p.outputs = std::move(outputs);
    p.builtIn = true;
    return p;
}

bool sameIgnoringCase(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

std::string ExportOutput::summary() const {
    std::string s = writerName(options.format);
    s += ", ";
    s += colourSpaceTitle(options.colorSpace);
    s += options.longEdge ? ", " + std::to_string(*options.longEdge) + " px" : ", full size";
    if (options.sharpenFor && *options.sharpenFor != OutputSharpen::off)
        s += ", sharpened for " + QString::fromUtf8(std::string(title(*options.sharpenFor))).toLower().toStdString();
    if (options.hdr.value_or(false) && canBeHDR(options.format)) s += ", HDR";
    if (!subfolder.empty()) s += " \u2192 " + subfolder + "/";
    if (watermark.enabled) s += ", watermarked";
    return s;
}

std::string ExportOutput::clipSummary() const {
    static constexpr const char* codecs[] = {"ProRes 422", "ProRes 4444", "HEVC (H.265)", "H.264"};
    const auto codec = std::size_t(options.videoCodec);
    std::string s = codec < std::size(codecs) ? codecs[codec] : "Video";
    s += options.longEdge ? ", " + std::to_string(*options.longEdge) + " px" : ", full size";
    if (!subfolder.empty()) s += " \u2192 " + subfolder + "/";
    return s;
}

std::vector<ExportPreset> ExportPreset::builtIns() {
    using F = ExportFormat;
    using C = ExportColorSpace;
    ExportOutput proofs = output(F::jpeg, C::sRGB, 1600, 0.8, OutputSharpen::screen);
    proofs.watermark.enabled = true;
    proofs.watermark.text = "PROOF";
    proofs.watermark.size = 6.0;
    proofs.watermark.corner = 3;
    proofs.watermark.opacity = 0.45;
    return {
        makeBuiltIn(1, "Instagram", {output(F::jpeg, C::sRGB, 2160, 0.9, OutputSharpen::screen)}),
        makeBuiltIn(2, "Web", {output(F::jpeg, C::sRGB, 2048, 0.85, OutputSharpen::screen)}),
        makeBuiltIn(3, "Print", {output(F::tiff, C::adobeRGB, std::nullopt, 0.92, OutputSharpen::glossy)}),
        makeBuiltIn(4, "Client proofs", {proofs}),
        makeBuiltIn(5, "Full size + web",
                {output(F::tiff, C::displayP3, std::nullopt, 0.92, OutputSharpen::off, "Full size"),
                 output(F::jpeg, C::sRGB, 2048, 0.88, OutputSharpen::screen, "Web")}),
    };
}

nlohmann::json toJson(const ExportOutput& o) {
    return {{"id", o.id.text()},
            {"options", toJson(o.options)},
            {"subfolder", o.subfolder},
            {"naming", o.naming},
            {"watermark", toJson(o.watermark)}};
}

nlohmann::json toJson(const ExportPreset& p) {
    nlohmann::json outputs = nlohmann::json::array();
    for (const auto& o : p.outputs) outputs.push_back(toJson(o));
    return {{"id", p.id.text()}, {"name", p.name}, {"outputs", std::move(outputs)}, {"builtIn", p.builtIn}};
}

ExportOutput exportOutputFromJson(const nlohmann::json& v) {
    using namespace jsonread;
    ExportOutput o;
    o.id = uuid(member(v, "id"));
    o.options = exportOptionsFromJson(member(v, "options"));
    o.subfolder = text(v, "subfolder");
    o.naming = text(v, "naming");
    o.watermark = watermarkFromJson(member(v, "watermark"));
    return o;
}

ExportPreset exportPresetFromJson(const nlohmann::json& v) {
    using namespace jsonread;
    ExportPreset p;
    p.id = uuid(member(v, "id"));
    p.name = text(v, "name");
    p.outputs = list(member(v, "outputs"), [](const json& o) { return exportOutputFromJson(o); });
    p.builtIn = boolean(v, "builtIn");
    return p;
}

std::filesystem::path ExportPresetStore::file() { return supportDirectory() / "Export presets.json"; }

std::vector<ExportPreset> ExportPresetStore::load(const std::filesystem::path& file) {
    std::vector<ExportPreset> presets;
    const StoreListRead read = readStoreList(
        file, [&](const nlohmann::json& entry) { presets.push_back(exportPresetFromJson(entry)); }, "export preset");
    noticeDamagedList(read, "export presets", "only the built-in ones are offered");
    return presets;
}

void ExportPresetStore::save(const std::vector<ExportPreset>& presets, const std::filesystem::path& file) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& p : presets)
        if (!p.builtIn) list.push_back(toJson(p));
    saveStoreList(file, list, [](const nlohmann::json& entry) { (void)exportPresetFromJson(entry); },
                  "export preset");
}

std::vector<ExportPreset> ExportPresetStore::all(const std::filesystem::path& file) {
    std::vector<ExportPreset> presets = ExportPreset::builtIns();
    for (auto& p : load(file)) presets.push_back(std::move(p));
    return presets;
}

const ExportPreset* findPreset(const std::vector<ExportPreset>& presets, const std::string& name, bool containing) {
    const QString wanted = QString::fromStdString(name);
    for (const auto& p : presets)
        if (sameIgnoringCase(QString::fromStdString(p.name), wanted)) return &p;
    if (containing)
        for (const auto& p : presets)
            if (QString::fromStdString(p.name).contains(wanted, Qt::CaseInsensitive)) return &p;
    return nullptr;
}

std::string presetNames(const std::vector<ExportPreset>& presets) {
    std::string out;
    for (const auto& p : presets) out += (out.empty() ? "" : ", ") + p.name;
    return out;
}

}  // namespace k58
