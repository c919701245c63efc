#include "packs/promo_job.h"

#include <cstdio>

#include "engine/render_ops.h"
#include "looks/pack_readme.h"
#include "packs/look_sample.h"
#include "packs/promo.h"
#include "platform/error.h"
#include "platform/log.h"
#include "platform/parallel.h"

namespace fs = std::filesystem;

namespace k58 {

std::string promoBaseName(const std::optional<Look>& look) { return LookPack::safeName(look ? look->name : "Edit"); }

PromoResult makePromo(const PromoJob& job, const Engine& engine, std::stop_token stop) {
    PromoResult result;
    auto problem = [&](const std::string& sentence) {
        logLine(sentence);
        result.problems.push_back(sentence);
    };
    const Look* look = job.look ? &*job.look : nullptr;
    const std::string base = promoBaseName(job.look), title = job.look ? job.look->name : std::string();
    const std::optional<std::string> brand = job.brand && !job.brand->empty() ? job.brand : std::nullopt;

    std::vector<std::optional<LookSample>> loaded(job.samples.size());
    parallelFor(job.samples.size(), [&](std::size_t i) {
        if (!stop.stop_requested()) loaded[i] = LookSample::load(job.samples[i], 1800, engine);
    });
    int i = 0;
    for (std::size_t at = 0; at < loaded.size(); ++at) {
        if (stop.stop_requested()) break;
        if (!loaded[at]) {
            problem(job.samples[at].fileName().toStdString() + " couldn't be read, so it has no promo pictures.");
            continue;
        }
        const LookSample& sample = *loaded[at];
        const std::string photo = sample.url.fileName().toStdString();
        const bool open = job.openPhoto && *job.openPhoto == sample.url;
        const EditSettings afterEdit = open ? job.edit : sample.settings(look);
        const EditSettings beforeEdit = sample.settings(nullptr);
        auto after = sample.render(look, engine, &afterEdit, stop);
        auto before = sample.render(nullptr, engine, &beforeEdit, stop);
        if (stop.stop_requested()) break;
        if (!after || !before) {
            problem(photo + " couldn't be rendered, so it has no promo pictures.");
            ++i;
            continue;
        }
        const Image a = Offscreen::bake(*after), b = Offscreen::bake(*before);
        auto write = [&](const std::optional<QImage>& picture, const std::string& name, const std::string& what) {
            if (!picture) {
                problem(what + " couldn't be made.");
                return;
            }
            try {
                Promo::writeJPEG(*picture, job.folder / name, 0.9);
                result.made.push_back(job.folder / name);
            } catch (const QuillfernError& e) {
                problem(e.message());
            }
        };
        std::optional<QImage> afterSlide, beforeSlide;
        if (job.carousel || (job.video && i == 0)) {
            afterSlide = Promo::picture(a, Promo::carouselSize);
            beforeSlide = Promo::picture(b, Promo::carouselSize);
        }
        if (job.carousel) {
            if (afterSlide && beforeSlide) {
                if (i == 0)
                    write(Promo::titleCard(*afterSlide, title, brand.value_or(""), Promo::carouselSize, std::nullopt),
                          base + " \u2013 01 cover.jpg", "The cover card");
                char number[16];
                std::snprintf(number, sizeof number, "%02d", i + 2);
                write(Promo::beforeAfter(*beforeSlide, *afterSlide, Promo::carouselSize, 0.5, true, brand),
                      base + " \u2013 " + number + ".jpg", "The slide of " + photo);
            } else {
                problem("The slides of " + photo + " couldn't be made.");
            }
        }
        if (job.video && i == 0) {
            if (afterSlide && beforeSlide) {
                const fs::path file = job.folder / (base + " \u2013 slider.mp4");
                try {
                    Promo::sliderVideo(*beforeSlide, *afterSlide, Promo::carouselSize, 6, 30, brand, file, stop);
                    if (!stop.stop_requested()) result.made.push_back(file);
                } catch (const QuillfernError& e) {
                    problem("The slider video couldn't be made: " + e.message());
                }
            } else {
                problem("The slider video couldn't be made.");
            }
        }
        if (job.split) {
            const QSize box = sample.image.width() >= sample.image.height() ? QSize(2048, 1365) : QSize(1365, 2048);
            const auto shownAfter = Promo::picture(a, box), shownBefore = Promo::picture(b, box);
            std::optional<QImage> both;
            if (shownAfter && shownBefore) both = Promo::beforeAfter(*shownBefore, *shownAfter, box, 0.5, true, brand);
            write(both, base + " \u2013 before-after " + std::to_string(i + 1) + ".jpg", "The before/after of " + photo);
        }
        ++i;
    }
    return result;
}

std::string promoMessage(const PromoResult& result) {
    const std::size_t n = result.made.size();
    return "Made " + std::to_string(n) + " promo file" + (n == 1 ? "" : "s");
}

}  // namespace k58
