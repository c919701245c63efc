// The Lab's edits of its stack's structure: adding, deleting, duplicating, moving,
// bypassing, soloing and grouping layers, and the custom dials that drive their strengths.
#include <algorithm>
#include <cmath>
#include <set>

#include "looks/colour_steps.h"
#include "looks/look_builder.h"

namespace k58 {

namespace {

// The pointer leads into the stack's own vector, so it holds only until layers are added, removed
// or reordered.
LookLayer* findLayer(LookStack& s, const Uuid& id) {
    auto it = std::find_if(s.layers.begin(), s.layers.end(), [&](const LookLayer& l) { return l.id == id; });
    return it == s.layers.end() ? nullptr : &*it;
}

LayerGroup* findGroup(LookStack& s, const Uuid& id) {
    auto it = std::find_if(s.groups.begin(), s.groups.end(), [&](const LayerGroup& g) { return g.id == id; });
    return it == s.groups.end() ? nullptr : &*it;
}

// The group moves as one block past whole blocks (an ungrouped layer, or one group's run).
void moveGroup(LookStack& next, const Uuid& id, int by) {
    // Members are gathered in their order even if they lie apart, so a move also joins them into
    // one run.
    std::vector<LookLayer> members, rest;
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < next.layers.size(); ++i) {
        if (next.layers[i].group == id) {
            if (!first) first = i;
            members.push_back(next.layers[i]);
        } else {
            rest.push_back(next.layers[i]);
        }
    }
    if (members.empty()) return;
    // Everything before the first member is outside the group, so this index is also the number of
    // `rest` layers below the group.
    const std::size_t p = *first;
    std::vector<std::vector<LookLayer>> blocks;
    for (LookLayer& l : rest) {
        if (l.group && !blocks.empty() && blocks.back().front().group == l.group) blocks.back().push_back(std::move(l));
        else blocks.push_back({std::move(l)});
    }
    // `c` becomes the number of blocks below the group. With blocks of 1, 2 and 1 layers and p =
    // 1, the totals run 1, 3, so c = 1 and the group sits after the first block. A p past all the
    // totals leaves it on top.
    std::size_t c = blocks.size();
    if (blocks.empty() || p < blocks.front().size()) {
        c = 0;
    } else {
        std::size_t total = 0;
        for (std::size_t k = 0; k < blocks.size(); ++k) {
            total += blocks[k].size();
            if (k >= 1 && p < total) {
                c = k;
                break;
            }
        }
    }
    // Moving by 1 from c = 1 gives 2, past the whole two-layer block, so another group is never
    // split. The clamp stops at either end of the stack.
    const long target = std::clamp(long(c) + by, 0L, long(blocks.size()));
    blocks.insert(blocks.begin() + target, members);
    next.layers.clear();
    for (auto& b : blocks)
        for (auto& l : b) next.layers.push_back(std::move(l));
}

// Moving by one crosses a group's edge as a step of its own, changing membership but not position.
// Take A, B, C with B and C in a group: moving A up first joins the group, then gives B, A, C,
// then B, C, A, and a fourth move takes A out of the group at the top. An ungrouped layer at the
// end of the stack stays put.
void moveLayer(LookStack& next, std::size_t i, int by) {
    const long t = long(i) + by;
    const bool inside = t >= 0 && t < long(next.layers.size());
    const std::optional<Uuid> own = next.layers[i].group;
    const std::optional<Uuid> neighbour = inside ? next.layers[std::size_t(t)].group : std::nullopt;
    if (!own) {
        if (!inside) return;
        if (!neighbour) std::swap(next.layers[i], next.layers[std::size_t(t)]);
        else next.layers[i].group = neighbour;
    } else if (inside && neighbour == own) {
        std::swap(next.layers[i], next.layers[std::size_t(t)]);
    } else {
        next.layers[i].group.reset();
    }
}

}  // namespace

void LookBuilder::add(const Ingredient& ingredient) { add(ingredient.make()); }

void LookBuilder::add(LookLayer layer) {
    // Read before the change, because the place depends on what was selected when the layer was
    // asked for.
    const std::optional<Uuid> selected = selection_;
    const Uuid id = layer.id;
    change("Add " + layer.name, [&](LookStack& next) {
        LookLayer l = layer;
        if (selected) {
            auto it = std::find_if(next.layers.begin(), next.layers.end(), [&](const LookLayer& x) { return x.id == *selected; });
            if (it != next.layers.end()) {
                // The group is read before the insert, which may move the vector's storage and
                // leave `it` dangling.
                l.group = it->group;
                next.layers.insert(it + 1, std::move(l));
                return;
            }
            // The selection may be a group's id instead. Searching from the back finds its highest
            // member, and `base()` of that reverse iterator points just past it, so the layer goes
            // on top inside the group.
            auto last = std::find_if(next.layers.rbegin(), next.layers.rend(),
                                     [&](const LookLayer& x) { return x.group == *selected; });
            if (last != next.layers.rend()) {
                l.group = *selected;
                next.layers.insert(last.base(), std::move(l));
                return;
            }
        }
        // Reached with nothing selected, or when the selection matches neither a layer nor any
        // layer's group.
        next.layers.push_back(std::move(l));
    });
    // Selected only after the change, once the layer is in the stack.
    setSelection(id);
}

void LookBuilder::addLayer(LayerKind kind) {
    // A mix is built by its own method and has no entry in `names`, where `at` would throw for it.
    if (kind == LayerKind::mix) {
        makeMix();
        return;
    }
    static const std::map<LayerKind, const char*> names{
        {LayerKind::look, "Look"},           {LayerKind::adjust, "Adjustments"},  {LayerKind::colour, "Colour Fill"},
        {LayerKind::gradient, "Gradient Map"}, {LayerKind::snapshot, "Snapshot"}, {LayerKind::shift, "Colour Shift"},
        {LayerKind::curves, "Colour Curves"}, {LayerKind::mono, "Black & White"}};
    LookLayer layer(names.at(kind), kind);
    // Fills and gradient maps start with a blend mode and a partial amount, so the photo still
    // shows through them.
    if (kind == LayerKind::colour) {
        layer.blend = LayerBlend::softLight;
        layer.amount = 40;
    } else if (kind == LayerKind::gradient) {
        layer.blend = LayerBlend::colour;
        layer.amount = 60;
    } else if (kind == LayerKind::look && host_) {
        // The photo's own look is preferred, then the first one available. If neither exists the
        // layer is added with no look and keeps its plain name.
        std::optional<std::string> id = host_->photoLookID();
        if (!id) id = host_->firstLookID();
        if (id) {
            layer.lookID = id;
            if (auto look = host_->look(*id)) layer.name = look->name;
        }
    }
    add(std::move(layer));
}

void LookBuilder::remove(const Uuid& id) {
    change("Delete", [&](LookStack& next) {
        // One id serves for layers and groups alike. Deleting a group takes its layers with it,
        // where `ungroup` keeps them.
        if (findGroup(next, id)) {
            std::erase_if(next.layers, [&](const LookLayer& l) { return l.group == id; });
            std::erase_if(next.groups, [&](const LayerGroup& g) { return g.id == id; });
        } else {
            std::erase_if(next.layers, [&](const LookLayer& l) { return l.id == id; });
        }
    });
}

void LookBuilder::duplicate(const Uuid& id) {
    auto it = std::find_if(stack_.layers.begin(), stack_.layers.end(), [&](const LookLayer& l) { return l.id == id; });
    if (it == stack_.layers.end()) return;
    const std::size_t i = std::size_t(it - stack_.layers.begin());
    LookLayer copy = *it;
    // Layers are found by id, so the copy needs its own. It stays in the original's group, but
    // dial links name the original's id and do not carry over.
    copy.id = Uuid::random();
    copy.name += " copy";
    change("Duplicate", [&](LookStack& next) { next.layers.insert(next.layers.begin() + long(i) + 1, copy); });
    setSelection(copy.id);
}

void LookBuilder::move(const Uuid& id, int by) {
    change("Move", [&](LookStack& next) {
        if (findGroup(next, id)) {
            moveGroup(next, id, by);
            return;
        }
        auto it = std::find_if(next.layers.begin(), next.layers.end(), [&](const LookLayer& l) { return l.id == id; });
        if (it != next.layers.end()) moveLayer(next, std::size_t(it - next.layers.begin()), by);
    });
}

void LookBuilder::toggleEnabled(const Uuid& id) {
    if (findGroup(stack_, id)) updateGroup(id, "Bypass", [](LayerGroup& g) { g.enabled = !g.enabled; });
    else updateLayer(id, "Bypass", [](LookLayer& l) { l.enabled = !l.enabled; });
}

void LookBuilder::toggleSolo(const Uuid& id) {
    // Soloing the soloed id clears it, and soloing another replaces it. This writes to `stack_`
    // directly rather than through `change`, so it has to notify and render itself.
    stack_.solo = stack_.solo == id ? std::nullopt : std::optional<Uuid>(id);
    notify(Change::stack);
    render();
}

void LookBuilder::group(const std::vector<Uuid>& ids) {
    // A set drops repeated ids and makes the membership tests below quick.
    const std::set<Uuid> set(ids.begin(), ids.end());
    if (set.empty()) return;
    LayerGroup g;
    g.name = "Group " + std::to_string(stack_.groups.size() + 1);
    bool made = false;
    change("Group", [&](LookStack& next) {
        // `j` ends as the highest chosen position, and the group forms there. Choosing A and C
        // from A, B, C, D gives j = 2, so B goes below, then A and C together, then D: B, A, C, D.
        std::optional<std::size_t> j;
        for (std::size_t i = 0; i < next.layers.size(); ++i)
            if (set.count(next.layers[i].id)) j = i;
        if (!j) return;
        std::vector<LookLayer> before, members, after;
        for (std::size_t i = 0; i < next.layers.size(); ++i) {
            LookLayer l = next.layers[i];
            if (set.count(l.id)) {
                l.group = g.id;
                members.push_back(std::move(l));
            } else {
                (i <= *j ? before : after).push_back(std::move(l));
            }
        }
        next.layers = std::move(before);
        next.layers.insert(next.layers.end(), members.begin(), members.end());
        next.layers.insert(next.layers.end(), after.begin(), after.end());
        next.groups.push_back(g);
        made = true;
    });
    // Ids that match no layer make no group, and then the selection is left as it was.
    if (made && findGroup(stack_, g.id)) setSelection(g.id);
}

void LookBuilder::ungroup(const Uuid& id) {
    change("Ungroup", [&](LookStack& next) {
        // Layers keep their places; only their membership goes.
        for (LookLayer& l : next.layers)
            if (l.group == id) l.group.reset();
        std::erase_if(next.groups, [&](const LayerGroup& g) { return g.id == id; });
    });
}

void LookBuilder::addDial(const std::vector<Uuid>& layers) {
    CustomDial dial;
    dial.name = "Dial " + std::to_string(stack_.customDials.size() + 1);
    // The dial starts at 100 with each link's upper end at the layer's present amount, so adding
    // it should not change the picture. Ids that match no layer are skipped.
    dial.value = 100;
    change("Add dial", [&](LookStack& next) {
        CustomDial d = dial;
        for (const Uuid& id : layers)
            if (LookLayer* l = findLayer(next, id)) d.links.push_back({id, 0, l->amount});
        next.customDials.push_back(std::move(d));
    });
}

void LookBuilder::link(const Uuid& layer, const Uuid& dialID) {
    change("Link to dial", [&](LookStack& next) {
        LookLayer* l = findLayer(next, layer);
        auto d = std::find_if(next.customDials.begin(), next.customDials.end(), [&](const CustomDial& c) { return c.id == dialID; });
        if (!l || d == next.customDials.end()) return;
        // Linking again replaces the layer's earlier link to this dial instead of adding a second.
        std::erase_if(d->links, [&](const DialLink& k) { return k.layer == layer; });
        // The upper end is scaled so the layer keeps its strength at the dial's present setting:
        // at 50 with an amount of 30 it is 60, half of which is 30. The floor of 1 avoids dividing
        // by zero.
        d->links.push_back({layer, 0, l->amount / (std::max(d->value, 1.0) / 100)});
    });
}

void LookBuilder::unlink(const Uuid& layer) {
    change("Unlink from dial", [&](LookStack& next) {
        LookLayer* l = findLayer(next, layer);
        // The strength in effect is read while the links are still there, then written as the
        // layer's own amount, so unlinking keeps its present strength.
        const std::optional<double> x = l ? std::optional(next.amount(*l)) : std::nullopt;
        for (CustomDial& d : next.customDials) std::erase_if(d.links, [&](const DialLink& k) { return k.layer == layer; });
        if (l) l->amount = *x;
    });
}

std::optional<CustomDial> LookBuilder::dial(const Uuid& layer) const {
    // If several dials link the layer, the first in the stack's order is returned, as a copy.
    for (const CustomDial& d : stack_.customDials)
        for (const DialLink& k : d.links)
            if (k.layer == layer) return d;
    return std::nullopt;
}

void LookBuilder::updateLayer(const Uuid& id, const std::string& name, const std::function<void(LookLayer&)>& edit) {
    change(name, [&](LookStack& next) {
        // An id that is no longer in the stack leaves it unedited.
        if (LookLayer* l = findLayer(next, id)) edit(*l);
    });
}

void LookBuilder::updateGroup(const Uuid& id, const std::string& name, const std::function<void(LayerGroup&)>& edit) {
    change(name, [&](LookStack& next) {
        if (LayerGroup* g = findGroup(next, id)) edit(*g);
    });
}

std::vector<double> LookBuilder::turn(const std::vector<double>& colour, double degrees) {
    // Anything but three components comes back untouched.
    if (colour.size() != 3) return colour;
    const Vec3 lab = CS::toOKLab(CS::toLinear(Vec3{colour[0], colour[1], colour[2]}));
    // `atan2` gives -180 to 180 degrees, so a negative hue is wrapped: -30 becomes 330.
    double h = std::fmod(std::atan2(lab[2], lab[1]) * 180 / std::numbers::pi, 360.0);
    if (h < 0) h += 360;
    double C = std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
    // Written this way round, the test also turns a NaN into zero.
    if (!(C > 0)) C = 0;
    // `fmod` keeps the sign of its input, hence the second wrap: 350 + 20 gives 10, while 10 - 30
    // gives -20 and then 340.
    double h2 = std::fmod(h + degrees, 360.0);
    if (h2 < 0) h2 += 360;
    const double r = h2 * std::numbers::pi / 180;
    const Vec3 out = CS::toEncoded(CS::fromOKLab({lab[0], C * std::cos(r), C * std::sin(r)}));
    // Lightness and chroma are kept, so the turned colour may fall outside what RGB can hold; the
    // clamp brings it back to 0..1.
    return {clamp01(out[0]), clamp01(out[1]), clamp01(out[2])};
}

std::optional<LookLayer> LookBuilder::selectedLayer() const {
    // A selection that is a group's id finds no layer and gives nothing; `selectedGroup` is the
    // counterpart. The result is a copy, so edits have to go through `updateLayer`.
    if (!selection_) return std::nullopt;
    for (const LookLayer& l : stack_.layers)
        if (l.id == *selection_) return l;
    return std::nullopt;
}

std::optional<LayerGroup> LookBuilder::selectedGroup() const {
    if (!selection_) return std::nullopt;
    for (const LayerGroup& g : stack_.groups)
        if (g.id == *selection_) return g;
    return std::nullopt;
}

}  // namespace k58
