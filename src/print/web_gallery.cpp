#include <cstdio>
#include <exception>
#include <optional>
#include <mutex>
#include <system_error>

#include <QChar>
#include <QString>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "edit/photo_url.h"
#include "engine/engine.h"
#include "engine/export_options.h"
#include "engine/watermark.h"
#include "platform/error.h"
#include "platform/name_text.h"
#include "platform/files.h"
#include "print/proofing.h"

namespace k58::Proofing {

namespace {

// A JavaScript string's contents: the characters that could end the string, the script or
// a line, or that the page would read as markup, written as \uXXXX, so the script holds the
// name exactly as given.
std::string scriptEscaped(const std::string& text) {
    const QString s = QString::fromStdString(text);
    std::string out;
    out.reserve(text.size());
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x2028 || u == 0x2029 || u == '"' || u == '\\' || u == '&' || u == '<' || u == '>' ||
            u == '\'') {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", unsigned(u));
            out += buffer;
        } else {
            out += QString(c).toStdString();
        }
    }
    return out;
}

std::string fileNameOf(const QUrl& url) {
    return std::filesystem::path(fileOnly(url).toLocalFile().toStdString()).filename().string();
}

constexpr const char* kHead = R"PAGE(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1">
<title>)PAGE";

constexpr const char* kStyleAndHeader = R"PAGE(</title>
<style>
:root{color-scheme:dark}
*{box-sizing:border-box}
body{margin:0;font:15px -apple-system,system-ui,sans-serif;background:#111;color:#eee}
header{display:flex;gap:16px;align-items:center;justify-content:space-between;padding:22px 28px;position:sticky;top:0;background:#111e;backdrop-filter:blur(12px);z-index:2}
h1{font-size:20px;margin:0}
button{font:inherit;border:1px solid #555;background:#222;color:#eee;border-radius:999px;padding:7px 16px;cursor:pointer}
button:hover{background:#333}
.grid{display:grid;grid-template-columns:repeat(auto-fill,minmax(240px,1fr));gap:14px;padding:0 28px 40px}
figure{margin:0;background:#1b1b1b;border-radius:10px;overflow:hidden}
figure img{display:block;width:100%;height:240px;object-fit:contain;cursor:zoom-in}
figcaption{display:flex;justify-content:space-between;align-items:center;padding:8px 10px;font-size:12px;color:#aaa}
.heart{border:none;background:none;font-size:20px;padding:0 4px;color:#666}
.heart.on{color:#ff4f6d}
#box{position:fixed;inset:0;background:#000e;display:none;align-items:center;justify-content:center;z-index:5}
#box img{max-width:94vw;max-height:88vh}
#box .bar{position:fixed;bottom:18px;display:flex;gap:10px}
.missing{height:240px;display:flex;align-items:center;justify-content:center;color:#777;font-size:13px}
</style>
</head>
<body>
<header><h1>)PAGE";

constexpr const char* kBodyAndScriptStart = R"PAGE(</h1><div><span id="count"></span> <button id="copy">Copy my picks</button></div></header>
<div class="grid" id="grid"></div>
<div id="box"><img id="big" alt=""><div class="bar"><button id="prev">‹</button><button id="like" class="heart">♥</button><button id="next">›</button><button id="close">Close</button></div></div>
<script>
const items=[)PAGE";

constexpr const char* kScriptEnd = R"PAGE(];
const key="picks:"+document.title;
let picks=[];
try{const v=JSON.parse(localStorage.getItem(key)||"[]");if(Array.isArray(v))picks=v.filter(x=>typeof x==="string");}catch(e){}
let cur=0;
const $=id=>document.getElementById(id);
const grid=$("grid"),box=$("box"),big=$("big"),like=$("like"),copy=$("copy");
const open=()=>box.style.display==="flex";
function save(){
try{localStorage.setItem(key,JSON.stringify(picks));}catch(e){}
$("count").textContent=picks.length+" picked";
for(const h of grid.querySelectorAll(".heart"))h.classList.toggle("on",picks.includes(h.dataset.n));
like.classList.toggle("on",items.length>0&&picks.includes(items[cur].n));
}
function toggle(n){const i=picks.indexOf(n);if(i>=0)picks.splice(i,1);else picks.push(n);save();}
function show(i,step=1){const n=items.length;if(!items.some(x=>x.f))return;i=((i%n)+n)%n;while(!items[i].f)i=(((i+step)%n)+n)%n;cur=i;big.src="photos/"+items[cur].f;box.style.display="flex";save();}
items.forEach((it,i)=>{
const fig=document.createElement("figure");
const cap=document.createElement("figcaption");
const name=document.createElement("span");name.textContent=it.n;
cap.append(name);
if(it.f){
const img=document.createElement("img");
img.loading="lazy";img.src="thumbs/"+it.f;img.alt=it.n;img.onclick=()=>show(i);
const heart=document.createElement("button");heart.className="heart";heart.dataset.n=it.n;heart.title="Pick";heart.textContent="♥";heart.onclick=()=>toggle(it.n);
cap.append(heart);fig.append(img,cap);
}else{
const gap=document.createElement("div");gap.className="missing";gap.textContent="Missing";
const room=document.createElement("span");room.className="heart";room.style.visibility="hidden";room.textContent="♥";
cap.append(room);fig.className="gap";fig.append(gap,cap);
}
grid.append(fig);
});
$("prev").onclick=()=>show(cur-1,-1);
$("next").onclick=()=>show(cur+1);
$("close").onclick=()=>{box.style.display="none";};
like.onclick=()=>{if(items.length)toggle(items[cur].n);};
document.addEventListener("keydown",e=>{
if(!open())return;
if(e.key==="ArrowLeft")show(cur-1,-1);
else if(e.key==="ArrowRight")show(cur+1);
else if(e.key==="Escape")box.style.display="none";
else if(e.key===" "){e.preventDefault();if(items.length)toggle(items[cur].n);}
});
copy.onclick=()=>{
const text=picks.join("\n");
const ask=()=>{prompt("Your picks:",text);};
const done=()=>{copy.textContent="Copied "+picks.length;};
if(navigator.clipboard&&navigator.clipboard.writeText)navigator.clipboard.writeText(text).then(done,ask);else ask();
};
save();
</script>
</body>
</html>
)PAGE";

// Photos exported at a time; each export is itself parallel, so the few left over fill in.
int exportedAtOnce() { return std::clamp(tbb::this_task_arena::max_concurrency(), 1, 8); }

}  // namespace

std::string galleryFileName(std::size_t index, const QUrl& photo) {
    const std::string stem = std::filesystem::path(fileOnly(photo).toLocalFile().toStdString()).stem().string();
    QString safe;
    for (char32_t u : QString::fromStdString(stem).toUcs4()) {
        const QChar::Category c = QChar::category(u);
        const bool mark = c == QChar::Mark_NonSpacing || c == QChar::Mark_SpacingCombining || c == QChar::Mark_Enclosing;
        if (QChar::isLetterOrNumber(u) || mark || u == U'-' || u == U'_') safe += QString::fromUcs4(&u, 1);
        else safe += u'-';
    }
    char number[32];
    std::snprintf(number, sizeof number, "%03zu-", index + 1);
    return number + safe.toStdString() + ".jpg";
}

std::string html(const std::string& title, const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string joined;
    for (const auto& [file, name] : entries) {
        if (!joined.empty()) joined += ",";
        joined += "{f:\"" + scriptEscaped(file) + "\",n:\"" + scriptEscaped(name) + "\"}";
    }
    const std::string t = markupEscaped(title);
    return std::string(kHead) + t + kStyleAndHeader + t + kBodyAndScriptStart + joined + kScriptEnd;
}

std::optional<std::vector<ProofGap>> webGallery(const std::vector<ProofItem>& items, const ProofOptions& options,
                                                const Engine& engine, const std::filesystem::path& folder,
                                                const std::function<void(double)>& progress, std::stop_token stop) {
    // Made in a work folder beside its place and moved there whole at the end: a gallery
    // that fails or is stopped leaves nothing.
    OutputFolder out(folder);
    for (const char* sub : {"photos", "thumbs"}) {
        std::error_code ec;
        std::filesystem::create_directories(out.path() / sub, ec);
        if (ec || !std::filesystem::is_directory(out.path() / sub))
            throw QuillfernError("Couldn't make the folder \u201c" + folder.filename().string() + "\u201d.");
    }
    ExportOptions full;
    full.format = ExportFormat::jpeg;
    full.colorSpace = ExportColorSpace::sRGB;
    full.longEdge = 2048;
    full.quality = 0.86;
    ExportOptions thumb = full;
    thumb.longEdge = 600;
    thumb.quality = 0.8;
    Watermark mark;
    mark.enabled = true;
    mark.text = options.watermark;
    mark.size = 3;
    mark.corner = 3;
    mark.opacity = 0.5;
    const Watermark* watermark = options.watermark.empty() ? nullptr : &mark;

    const std::size_t n = items.size();
    std::vector<std::pair<std::string, std::string>> entries(n);
    std::vector<std::optional<std::string>> problems(n);
    std::mutex reporting;
    std::size_t done = 0;
    tbb::task_arena arena(exportedAtOnce());
    arena.execute([&] {
        tbb::parallel_for(std::size_t(0), n, std::size_t(1), [&](std::size_t i) {
            if (stop.stop_requested()) return;
            const ProofItem& item = items[i];
            const std::string file = galleryFileName(i, item.url);
            const Look* look = item.look ? &*item.look : nullptr;
            entries[i] = {std::string(), fileNameOf(item.url)};
            try {
                if (!engine.exportPhoto(item.url, item.settings, look, full, out.path() / "photos" / file, std::nullopt,
                                        0, watermark, nullptr, stop) ||
                    !engine.exportPhoto(item.url, item.settings, look, thumb, out.path() / "thumbs" / file, std::nullopt,
                                        0, nullptr, nullptr, stop))
                    return;
                entries[i].first = file;
            } catch (const std::exception& e) {
                // A photo that cannot be exported keeps its place, by name, and the gallery goes on.
                problems[i] = e.what();
                std::error_code ec;
                std::filesystem::remove(out.path() / "photos" / file, ec);
            }
            std::lock_guard lock(reporting);
            ++done;
            if (progress) progress(double(done) / double(n));
        });
    });
    if (stop.stop_requested()) return std::nullopt;
    std::vector<ProofGap> gaps;
    for (std::size_t i = 0; i < n; ++i)
        if (problems[i]) gaps.push_back({items[i].url, *problems[i]});
    // A gallery of nothing but gaps is no gallery: the first photo's reason says why.
    if (n > 0 && gaps.size() == n) throw QuillfernError(gaps.front().reason);
    writeFileAtomically(out.path() / "index.html", html(options.title, entries));
    out.commit();
    return gaps;
}

}  // namespace k58::Proofing
