/*
 * Keeps a tree of rows behind a Qt item model: a hidden root holds a fixed set of sections, whose
 * child rows are built from the catalogue and replaced a section at a time. Catalogue changes
 * reach catalogueChanged, which picks the affected sections for rebuild; modelChanged looks after
 * the status line and the watched folder. Each index carries a raw pointer to its row, so rows may
 * be dropped only between the begin and end calls that tell the views. A background check of the
 * recent folders comes back through setMissingFolders.
 */
#include "ui/library/sidebar_model.h"

#include "library/calendar_index.h"
#include "edit/edit_store.h"
#include "library/catalogue_store.h"
#include "model/catalogue_model.h"
#include "model/core_services.h"
#include "model/import_calls.h"
#include "model/library_model_calls.h"
#include "model/model_row_type.h"

#include <QFont>
#include <QPointer>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace k58 {
namespace {

// The parent stays null here; whoever hangs the row in the tree has to set it, since parent()
// climbs by it. An absent count differs from 0: countRole then gives an empty value.
std::unique_ptr<SidebarRow> makeRow(SidebarRow::Kind kind, std::string title, std::optional<LibrarySource> source = {},
                                    std::optional<std::int64_t> count = {}) {
    auto r = std::make_unique<SidebarRow>();
    r->kind = kind;
    r->title = std::move(title);
    r->source = std::move(source);
    r->count = count;
    return r;
}

// Indexed by SidebarModel::Section in the constructor, so the order and number of entries must
// match that enum. The empty entry is the status line, whose text modelChanged fills in.
constexpr const char* kSectionTitles[] = {"Library", "Folders",          "Calendar", "People", "",
                                          "Collections", "Smart collections", "Watching"};

std::string indexStatus(const std::optional<Progress>& p) {
    return p ? "Reading photos for search: " + std::to_string(p->done) + " of " + std::to_string(p->total) : "";
}

// filename() is empty for a path that ends in a slash, and the full path then stands in so that
// the row is not blank: "/photos/2024" gives "2024", "/photos/2024/" stays as it is.
std::string folderName(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    return name.empty() ? path : name;
}

// The symbol drawn before a row's title; calendar rows have none.
const char* symbolOf(const SidebarRow& r) {
    using K = LibrarySource::Kind;
    if (r.kind == SidebarRow::Kind::missingFolder) return "folder.badge.questionmark";
    if (r.kind != SidebarRow::Kind::source || !r.source) return "";
    switch (r.source->kind) {
        case K::all: return "photo.on.rectangle";
        case K::edited: return "slider.horizontal.3";
        case K::picks: return "flag";
        case K::lastImport: return "sdcard";
        case K::folder: return "folder";
        case K::collection: return "rectangle.stack";
        case K::smart: return "gearshape.2";
        default: return "";
    }
}

}  // namespace

std::optional<std::string> SidebarModel::sectionAction(Section s) {
    switch (s) {
        case folders: return "Open a folder\u2026";
        case collections: return "New collection from the selection";
        case smart: return "New smart collection";
        default: return std::nullopt;
    }
}

SidebarModel::SidebarModel(ModelState& model, QObject* parent) : QAbstractItemModel(parent), model_(model) {
    // Sections are pushed in enum order and stay for the life of the model, so root_.children[s]
    // is section s and its row number is the enum value; sectionIndex, rebuild and the tooltips
    // rely on that. Hidden sections keep their place too.
    for (int s = 0; s < sectionCount; ++s) {
        auto section = makeRow(s == indexStatus ? SidebarRow::Kind::status : SidebarRow::Kind::section, kSectionTitles[s]);
        section->parent = &root_;
        root_.children.push_back(std::move(section));
    }
    rebuildAll();
    // AutoConnection runs the handler at once on this object's thread and queues it from another,
    // so rows change on the model's own thread. The lambda holds a copy of the change, since a
    // queued call runs after the listener has returned.
    listener_ = core_calls::catalogueModel(model_).catalogue().addListener([this](const CatalogueChange& change) {
        QMetaObject::invokeMethod(this, [this, change] { catalogueChanged(change); }, Qt::AutoConnection);
    });
    // data() works out the highlight from the open source, so a change of source rebuilds no rows;
    // the views are told to ask again for the rows directly under each section.
    library_model_calls::onChanged(model_, this, [this](ModelRow p) {
        modelChanged(p);
        if (p != library_model_calls::librarySourceRow()) return;
        // Rows below the sections show the highlight as well.
        for (int s = 0; s < sectionCount; ++s) {
            QModelIndex parent = sectionIndex(Section(s));
            int n = rowCount(parent);
            if (n > 0) Q_EMIT dataChanged(index(0, 0, parent), index(n - 1, 0, parent));
        }
    });
    import_calls::onChanged(model_, this, [this](ModelRow p) { modelChanged(p); });
    checkFolders();
}

SidebarModel::~SidebarModel() { core_calls::catalogueModel(model_).catalogue().removeListener(listener_); }

void SidebarModel::modelChanged(ModelRow prop) {
    if (prop == ModelRow(library_model_calls::searchIndexProgressRow())) {
        SidebarRow* status = root_.children[indexStatus].get();
        // Qualified, because inside the class the plain name means the Section enumerator.
        status->title = k58::indexStatus(library_model_calls::searchIndexProgress(model_));
        Q_EMIT dataChanged(sectionIndex(indexStatus), sectionIndex(indexStatus));
        Q_EMIT shownChanged();
    } else if (prop == import_calls::watchedFolderRow()) {
        // For this section rebuild asks the model for the folder and ignores the data, so an empty
        // LibraryData is enough.
        rebuild(watching, LibraryData{});
        Q_EMIT shownChanged();
    }
}

bool SidebarModel::shown(Section s) const {
    if (s == indexStatus) return library_model_calls::searchIndexProgress(model_).has_value();
    if (s == watching) return import_calls::watchedFolder(model_).has_value();
    return true;
}

void SidebarModel::rebuildAll() {
    LibraryData data = core_calls::catalogueModel(model_).catalogue().copy();
    for (int s = 0; s < sectionCount; ++s) rebuild(Section(s), data);
}

void SidebarModel::catalogueChanged(const CatalogueChange& change) {
    using M = CatalogueMember;
    if (change.replaced) {
        rebuildAll();
        checkFolders();
        return;
    }
    // One member can feed several sections: a change of known rebuilds Library, for its photo
    // count, and Calendar. These local names hide the enumerators, hence the Section:: below.
    const bool library = change.changed(M::known) || change.changed(M::meta) || change.changed(M::lastImport);
    const bool folders = change.changed(M::recentFolders);
    const bool calendar = change.changed(M::known);
    const bool collections = change.changed(M::collections);
    const bool smart = change.changed(M::smart);
    if (!(library || folders || calendar || collections || smart)) return;
    core_calls::catalogueModel(model_).catalogue().read([&](const LibraryData& data) {
        if (library) rebuild(Section::library, data);
        if (folders) rebuild(Section::folders, data);
        if (calendar) rebuild(Section::calendar, data);
        if (collections) rebuild(Section::collections, data);
        if (smart) rebuild(Section::smart, data);
        return 0;
    });
    // Done after read has returned, because checkFolders starts a read of its own. Until the check
    // reports, the new rows use the previous missing set.
    if (folders) checkFolders();
}

// Builds the new rows first, then swaps them in as one removal and one insertion. Persistent
// indexes into the section become invalid with the removal, so a view loses its selection and
// expanded rows there; rebuilding a section that has not changed is therefore not free.
void SidebarModel::rebuild(Section s, const LibraryData& data) {
    using K = SidebarRow::Kind;
    std::vector<std::unique_ptr<SidebarRow>> rows;
    switch (s) {
        case Section::library: {
            rows.push_back(makeRow(K::source, "All photos", LibrarySource::all(), std::int64_t(data.known.size())));
            rows.push_back(makeRow(K::source, "Edited", LibrarySource::edited()));
            rows.push_back(makeRow(K::source, "Picks", LibrarySource::picks()));
            if (!data.lastImport.empty())
                rows.push_back(makeRow(K::source, "Last import", LibrarySource::lastImport(),
                                       std::int64_t(data.lastImport.size())));
            break;
        }
        case Section::folders: {
            if (data.recentFolders.empty()) rows.push_back(makeRow(K::hint, "Folders you open appear here."));
            // The limit of 10 has to match the one in checkFolders: a row beyond the checked
            // folders could not turn up as missing.
            for (std::size_t i = 0; i < data.recentFolders.size() && i < 10; ++i) {
                const std::string& path = data.recentFolders[i];
                auto r = missing_.count(path) ? makeRow(K::missingFolder, folderName(path))
                                              : makeRow(K::source, folderName(path), LibrarySource::folder(path));
                r->path = path;
                rows.push_back(std::move(r));
            }
            break;
        }
        case Section::calendar: {
            CalendarIndex::Index index = CalendarIndex::build(data.known);
            if (index.empty()) rows.push_back(makeRow(K::hint, "Photos appear here by the day they were taken."));
            for (auto y = index.rbegin(); y != index.rend(); ++y) {
                // Days alone come with a count; months add up their days and years their months,
                // so a month with days of 3 and 5 photos shows 8.
                std::int64_t yearTotal = 0;
                auto year = makeRow(K::source, y->first, LibrarySource::date(y->first));
                year->calendarKey = y->first;
                for (auto m = y->second.rbegin(); m != y->second.rend(); ++m) {
                    std::int64_t monthTotal = 0;
                    std::string title = CalendarIndex::title(m->first);
                    // Drops the year from a month's title, as the row sits under that year: in
                    // "March 2024" the search finds " 2024" at 5 and erases 4 + 1 characters,
                    // leaving "March". A title without the year is kept whole.
                    if (auto at = title.find(" " + y->first); at != std::string::npos) title.erase(at, y->first.size() + 1);
                    auto month = makeRow(K::source, title, LibrarySource::date(m->first));
                    month->calendarKey = m->first;
                    for (auto d = m->second.rbegin(); d != m->second.rend(); ++d) {
                        auto day = makeRow(K::source, CalendarIndex::title(d->first), LibrarySource::date(d->first), d->second);
                        day->calendarKey = d->first;
                        // The raw pointer stays valid when the month's unique_ptr is moved into
                        // the year, since the row itself stays where it is.
                        day->parent = month.get();
                        month->children.push_back(std::move(day));
                        monthTotal += d->second;
                    }
                    month->count = monthTotal;
                    month->parent = year.get();
                    year->children.push_back(std::move(month));
                    yearTotal += monthTotal;
                }
                year->count = yearTotal;
                rows.push_back(std::move(year));
            }
            break;
        }
        case Section::collections: {
            if (data.collections.empty()) rows.push_back(makeRow(K::hint, "Select photos and press + to collect them."));
            for (const auto& [name, keys] : data.collections)  // std::map: code-point order
                rows.push_back(makeRow(K::source, name, LibrarySource::collection(name), std::int64_t(keys.size())));
            break;
        }
        case Section::people:
            // One row that holds the people section itself, made once: rebuilding would take
            // the widget (and its face pictures) with it.
            if (!root_.children[people]->children.empty()) return;
            rows.push_back(makeRow(K::panel, ""));
            break;
        case Section::indexStatus: return;
        case Section::watching:
            // The trailing slash goes first, because fileName() of a URL that ends in one is
            // empty.
            if (auto folder = import_calls::watchedFolder(model_))
                rows.push_back(makeRow(K::watching, folder->adjusted(QUrl::StripTrailingSlash).fileName().toStdString()));
            break;
        case Section::smart: {
            if (data.smart.empty())
                rows.push_back(makeRow(K::hint, "Collections that fill themselves: 4\u2605 picks, a lens, an ISO range\u2026"));
            for (const auto& [name, rules] : data.smart) rows.push_back(makeRow(K::source, name, LibrarySource::smart(name)));
            break;
        }
        default: break;
    }
    SidebarRow* section = root_.children[std::size_t(s)].get();
    const QModelIndex parent = sectionIndex(s);
    // Removal and insertion are each skipped when they have no rows, since 0 to -1 is not a valid
    // range for the begin calls. Watching, for one, has no rows while no folder is watched.
    if (!section->children.empty()) {
        beginRemoveRows(parent, 0, int(section->children.size()) - 1);
        section->children.clear();
        endRemoveRows();
    }
    if (!rows.empty()) {
        beginInsertRows(parent, 0, int(rows.size()) - 1);
        for (auto& r : rows) {
            r->parent = section;
            section->children.push_back(std::move(r));
        }
        endInsertRows();
    }
    // The early returns above skip this, so the status line stays at 0 and People at 1.
    ++rebuilds_[s];
}

void SidebarModel::checkFolders() {
    std::vector<std::string> folders = core_calls::catalogueModel(model_).catalogue().read([](const LibraryData& d) {
        return std::vector<std::string>(d.recentFolders.begin(), d.recentFolders.begin() + std::min<std::ptrdiff_t>(10, std::ptrdiff_t(d.recentFolders.size())));
    });
    if (folders.empty()) return;
    // A stat on a sleeping drive or a dead network mount can take seconds: not here.
    QPointer<SidebarModel> self(this);
    Scheduler* scheduler = &core_calls::scheduler(model_);
    scheduler->detach(TaskPriority::utility, [self, scheduler, folders] {
        std::set<std::string> missing;
        for (const auto& f : folders) {
            struct stat st {};
            // Any failure of stat counts as missing, a denied permission as well as a path that is
            // gone.
            if (::stat(f.c_str(), &st) != 0) missing.insert(f);
        }
        // self is tested inside the posted task, not on the worker: a model destroyed in the
        // meantime leaves it null and the result is dropped.
        scheduler->post([self, missing = std::move(missing)]() mutable {
            if (self) self->setMissingFolders(std::move(missing));
        });
    });
}

void SidebarModel::setMissingFolders(std::set<std::string> missing) {
    // With an equal set the rows are already right, and stopping here keeps the section's indexes
    // valid, as when the first check finds nothing missing.
    if (missing == missing_) return;
    missing_ = std::move(missing);
    core_calls::catalogueModel(model_).catalogue().read([&](const LibraryData& data) {
        rebuild(Section::folders, data);
        return 0;
    });
}

const SidebarRow* SidebarModel::row(const QModelIndex& index) const {
    return index.isValid() ? static_cast<const SidebarRow*>(index.internalPointer()) : &root_;
}

QModelIndex SidebarModel::index(int r, int column, const QModelIndex& parent) const {
    const SidebarRow* p = row(parent);
    if (column != 0 || r < 0 || r >= int(p->children.size())) return {};
    // The index carries the row's address, which holds while siblings are added but dangles once
    // rebuild has dropped the row.
    return createIndex(r, 0, p->children[std::size_t(r)].get());
}

// A section's parent is the root, which views know as the invalid index. Deeper down, the parent's
// row number has to be found among its siblings: for a day, p is the month and gp the year, and
// the loop finds the month's place in the year.
QModelIndex SidebarModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    const SidebarRow* r = row(child);
    const SidebarRow* p = r->parent;
    if (!p || p == &root_) return {};
    const SidebarRow* gp = p->parent;
    for (std::size_t i = 0; i < gp->children.size(); ++i)
        if (gp->children[i].get() == p) return createIndex(int(i), 0, const_cast<SidebarRow*>(p));
    return {};
}

int SidebarModel::rowCount(const QModelIndex& parent) const { return int(row(parent)->children.size()); }

Qt::ItemFlags SidebarModel::flags(const QModelIndex& index) const {
    const SidebarRow* r = row(index);
    using K = SidebarRow::Kind;
    if (!index.isValid() || r->kind == K::hint || r->kind == K::section || r->kind == K::panel || r->kind == K::status ||
        r->kind == K::watching)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant SidebarModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const SidebarRow* r = row(index);
    switch (role) {
        case Qt::DisplayRole: return QString::fromStdString(r->title);
        case Qt::ToolTipRole: {
            if (r->kind == SidebarRow::Kind::missingFolder)
                return QString("This folder has moved or its drive isn't connected. Locate it and its edits and ratings "
                               "follow.");
            if (r->kind == SidebarRow::Kind::section) {
                auto help = sectionAction(Section(index.row()));
                return help ? QVariant(QString::fromStdString(*help)) : QVariant();
            }
            if (r->kind == SidebarRow::Kind::source) return QString::fromStdString(r->path.empty() ? r->title : r->path);
            return {};
        }
        case symbolRole: return QString::fromUtf8(symbolOf(*r));
        case kindRole: return int(r->kind);
        case countRole: return r->count ? QVariant(qlonglong(*r->count)) : QVariant();
        case selectedRole: return r->source && library_model_calls::librarySource(model_) && *r->source == *library_model_calls::librarySource(model_);
        default: return {};
    }
}

// Reads the first level alone: for Calendar that means the years without their months and days. A
// hint row's text is included.
std::vector<std::string> SidebarModel::titles(Section s) const {
    std::vector<std::string> out;
    for (const auto& r : root_.children[std::size_t(s)]->children) out.push_back(r->title);
    return out;
}

}  // namespace k58
