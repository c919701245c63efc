#pragma once
// What a field of a table like the recipe's (edit/field_table.h) feeds, and the keys made
// from it: a key's members are the rows marked for its product, so a new row marked for a
// product reaches that product's key with nothing else to write. Macros and one enum, so
// that any header may use it.
#include <cstdint>

namespace k58 {

enum class Feed : std::uint8_t {
    cubes = 1,
    decode = 2,
    raw = 4,
    decodeSwitch = 8,
    masks = 16,
    thumbs = 32,
    lookThumbs = 64,
};
using Feeds = std::uint8_t;

constexpr bool feeds(Feeds set, Feed product) { return (set & Feeds(product)) != 0; }

}  // namespace k58

// A feeds column, "(cubes, thumbs)", as a Feeds value (at most five names).
#define K58_FEEDS(...) K58_FEEDS_(__VA_ARGS__, , , , , )
#define K58_FEEDS_(a, b, c, d, e, ...) \
    ::k58::Feeds(0 K58_FEED_BIT_##a K58_FEED_BIT_##b K58_FEED_BIT_##c K58_FEED_BIT_##d K58_FEED_BIT_##e)
#define K58_FEED_BIT_
#define K58_FEED_BIT_cubes | ::k58::Feeds(::k58::Feed::cubes)
#define K58_FEED_BIT_decode | ::k58::Feeds(::k58::Feed::decode)
#define K58_FEED_BIT_raw | ::k58::Feeds(::k58::Feed::raw)
#define K58_FEED_BIT_decodeSwitch | ::k58::Feeds(::k58::Feed::decodeSwitch)
#define K58_FEED_BIT_masks | ::k58::Feeds(::k58::Feed::masks)
#define K58_FEED_BIT_thumbs | ::k58::Feeds(::k58::Feed::thumbs)
#define K58_FEED_BIT_lookThumbs | ::k58::Feeds(::k58::Feed::lookThumbs)

// K58_WHEN_FEEDS(product, feeds)(tokens): the tokens where the feeds column names the
// product, nothing elsewhere.
#define K58_WHEN_FEEDS(product, feeds) K58_FEED_IF(K58_FEED_HAS(product, K58_FEED_LIST feeds))
#define K58_FEED_LIST(...) __VA_ARGS__
#define K58_FEED_HAS(p, ...) K58_FEED_HAS_(p, __VA_ARGS__, , , , , )
#define K58_FEED_HAS_(p, a, b, c, d, e, ...) \
    K58_FEED_OR(K58_FEED_IS(p, a), K58_FEED_OR(K58_FEED_IS(p, b), K58_FEED_OR(K58_FEED_IS(p, c), K58_FEED_OR(K58_FEED_IS(p, d), K58_FEED_IS(p, e)))))
// 1 when the two names are the same product: only K58_FEED_SAME_p_p is a macro.
#define K58_FEED_IS(p, x) K58_FEED_PROBE(K58_FEED_SAME_##p##_##x)
#define K58_FEED_PROBE(...) K58_FEED_SECOND(__VA_ARGS__, 0, )
#define K58_FEED_SECOND(a, b, ...) b
#define K58_FEED_SAME_cubes_cubes ~, 1
#define K58_FEED_SAME_decode_decode ~, 1
#define K58_FEED_SAME_raw_raw ~, 1
#define K58_FEED_SAME_decodeSwitch_decodeSwitch ~, 1
#define K58_FEED_SAME_masks_masks ~, 1
#define K58_FEED_SAME_thumbs_thumbs ~, 1
#define K58_FEED_SAME_lookThumbs_lookThumbs ~, 1
#define K58_FEED_OR(x, y) K58_FEED_OR_(x, y)
#define K58_FEED_OR_(x, y) K58_FEED_OR_##x##y
#define K58_FEED_OR_00 0
#define K58_FEED_OR_01 1
#define K58_FEED_OR_10 1
#define K58_FEED_OR_11 1
#define K58_FEED_IF(c) K58_FEED_IF_(c)
#define K58_FEED_IF_(c) K58_FEED_IF_##c
#define K58_FEED_IF_1(...) __VA_ARGS__
#define K58_FEED_IF_0(...)

// Expanded over a table's rows as X(A, name, type, default, group, section, role, feeds,
// slider) with A a product: a key member, starting at the field's default, for each row
// that feeds it.
#define K58_KEY_MEMBER(A, name, type, init, group, section, role, feeds, ...) \
    K58_WHEN_FEEDS(A, feeds)(type name = init;)
// The same in a scope with `key` and the record `from`: each such field copied in.
#define K58_KEY_COPY(A, name, type, init, group, section, role, feeds, ...) \
    K58_WHEN_FEEDS(A, feeds)(key.name = from.name;)
