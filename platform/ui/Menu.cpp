#include "platform/ui/Menu.h"

#include <algorithm>
#include <map>

#include <QAction>
#include <QMenu>

namespace {

std::map<UINT, std::function<void(CMenu&)>>& Table() {
    static std::map<UINT, std::function<void(CMenu&)>> table;
    return table;
}

CMenu::Seam& TheSeam() {
    static CMenu::Seam seam;
    return seam;
}

void Fill(QMenu& target, const CMenu& menu) {
    for (const CMenu::Item& item : menu.Items()) {
        if (item.flags & MF_SEPARATOR) {
            target.addSeparator();
            continue;
        }
        const QString text = QString::fromStdString(item.text);
        if (item.popup) {
            QMenu* sub = target.addMenu(text);
            Fill(*sub, *item.popup);
            sub->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
            continue;
        }
        QAction* action = target.addAction(text);
        action->setData(item.id);
        action->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
        action->setCheckable(item.flags & MF_CHECKED);
        action->setChecked(item.flags & MF_CHECKED);
    }
}

}  // namespace

void RegisterMenuResource(UINT id, std::function<void(CMenu&)> builder) {
    Table()[id] = std::move(builder);
}

void CMenu::SetTestSeam(Seam seam) {
    TheSeam() = std::move(seam);
}

BOOL CMenu::AppendMenu(UINT flags, UINT id, const char* text) {
    m_items.push_back(Item{flags, id, text ? text : "", nullptr});
    return TRUE;
}

BOOL CMenu::AppendPopup(std::unique_ptr<CMenu> popup, const char* text) {
    m_items.push_back(Item{MF_POPUP, 0, text ? text : "", std::move(popup)});
    return TRUE;
}

BOOL CMenu::LoadMenu(UINT id) {
    auto it = Table().find(id);
    if (it == Table().end())
        return FALSE;
    m_items.clear();
    it->second(*this);
    return TRUE;
}

BOOL CMenu::DestroyMenu() {
    m_items.clear();
    return TRUE;
}

CMenu* CMenu::GetSubMenu(int position) const {
    if (position < 0 || position >= int(m_items.size()))
        return nullptr;
    return m_items[position].popup.get();
}

UINT CMenu::GetMenuItemID(int position) const {
    if (position < 0 || position >= int(m_items.size()))
        return UINT(-1);
    return m_items[position].popup ? UINT(-1) : m_items[position].id;
}

CMenu::Item* CMenu::Find(UINT item, UINT flags) {
    if (flags & MF_BYPOSITION)
        return item < m_items.size() ? &m_items[item] : nullptr;
    for (Item& i : m_items) {
        if (!i.popup && i.id == item)
            return &i;
        if (i.popup)
            if (Item* inner = i.popup->Find(item, flags))
                return inner;
    }
    return nullptr;
}

UINT CMenu::GetMenuState(UINT item, UINT flags) const {
    const Item* i = const_cast<CMenu*>(this)->Find(item, flags);
    return i ? i->flags : UINT(-1);
}

UINT CMenu::EnableMenuItem(UINT item, UINT flags) {
    Item* i = Find(item, flags);
    if (!i)
        return UINT(-1);
    const UINT old = i->flags & (MF_GRAYED | MF_DISABLED);
    i->flags = (i->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return old;
}

UINT CMenu::CheckMenuItem(UINT item, UINT flags) {
    Item* i = Find(item, flags);
    if (!i)
        return UINT(-1);
    const UINT old = i->flags & MF_CHECKED;
    i->flags = (i->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return old;
}

BOOL CMenu::InsertMenu(UINT item, UINT flags, UINT id, const char* text) {
    Item entry{flags & ~MF_BYPOSITION, id, text ? text : "", nullptr};
    if (flags & MF_BYPOSITION) {
        const std::size_t at = std::min<std::size_t>(item, m_items.size());
        m_items.insert(m_items.begin() + std::ptrdiff_t(at), std::move(entry));
        return TRUE;
    }
    for (std::size_t k = 0; k < m_items.size(); ++k) {
        if (!m_items[k].popup && m_items[k].id == item) {
            m_items.insert(m_items.begin() + std::ptrdiff_t(k), std::move(entry));
            return TRUE;
        }
        if (m_items[k].popup && m_items[k].popup->InsertMenu(item, flags, id, text))
            return TRUE;
    }
    return FALSE;
}

BOOL CMenu::ModifyMenu(UINT item, UINT flags, UINT id, const char* text) {
    Item* i = Find(item, flags);
    if (!i)
        return FALSE;
    i->flags = flags & ~MF_BYPOSITION;
    if (!i->popup)
        i->id = id;
    i->text = text ? text : "";
    return TRUE;
}

BOOL CMenu::RemoveMenu(UINT item, UINT flags) {
    if (flags & MF_BYPOSITION) {
        if (item >= m_items.size())
            return FALSE;
        m_items.erase(m_items.begin() + item);
        return TRUE;
    }
    for (std::size_t k = 0; k < m_items.size(); ++k) {
        if (!m_items[k].popup && m_items[k].id == item) {
            m_items.erase(m_items.begin() + std::ptrdiff_t(k));
            return TRUE;
        }
        if (m_items[k].popup && m_items[k].popup->RemoveMenu(item, flags))
            return TRUE;
    }
    return FALSE;
}

UINT CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner) {
    UINT picked = 0;
    if (const Seam& seam = TheSeam()) {
        picked = seam(*this, POINT{x, y});
    } else {
        QMenu menu;
        Fill(menu, *this);
        if (QAction* chosen = menu.exec(QPoint(x, y)))
            picked = chosen->data().toUInt();
    }
    if (picked && !(flags & TPM_RETURNCMD) && owner)
        owner->SendMessage(WM_COMMAND, MAKEWPARAM(picked, 0), 0);
    return picked;
}
