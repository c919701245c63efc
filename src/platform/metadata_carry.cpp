/*
 * Edits one image's XMP in a single read, change and write pass through Exiv2, with the toolkit's
 * lock held until it returns and standard exceptions turned into false.
 */
#include "platform/metadata_carry.h"

#include "platform/metadata_internal.h"

namespace k58 {

bool carryXmp(const std::filesystem::path& file, const Metadata& from, const std::vector<std::string>& prefixes,
              const std::vector<std::pair<std::string, std::string>>& texts) {
    auto under = [&](const std::string& key) {
        for (const std::string& p : prefixes)
            if (key.rfind(p, 0) == 0) return true;
        return false;
    };
    try {
        const detail::ExivGuard guard;
        auto image = Exiv2::ImageFactory::open(file.string());
        if (!image.get()) return false;
        image->readMetadata();
        Exiv2::XmpData& xmp = image->xmpData();
        // Old entries go first because add appends without looking for the same key; erase returns
        // the next iterator, so only kept entries need std::next.
        for (auto it = xmp.begin(); it != xmp.end();) it = under(it->key()) ? xmp.erase(it) : std::next(it);
        for (const Exiv2::Xmpdatum& d : from.data().xmp)
            if (under(d.key())) xmp.add(d);
        // Set last, so a text wins over a property just copied under its key.
        for (const auto& [key, value] : texts) xmp[key] = value;
        image->writeMetadata();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace k58
