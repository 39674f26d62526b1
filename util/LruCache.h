#pragma once

// Least-recently-used cache of per-file values under its own lock. Keys are
// whole 16-byte digests made by MakeKey (usually the path and its
// modification time). Values are shared: a value handed out stays alive for
// its caller even when another thread's insertion evicts it meanwhile.

#include <array>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

template <class V>
class CLruCache {
public:
    using Value = std::shared_ptr<V>;

    struct CLruCacheKey {
        std::array<unsigned char, 16> digest{};
        bool operator==(const CLruCacheKey& other) const { return digest == other.digest; }
    };

    explicit CLruCache(int capacity) : m_capacity(capacity > 0 ? capacity : 1) {}
    virtual ~CLruCache() = default;
    CLruCache(const CLruCache&) = delete;
    CLruCache& operator=(const CLruCache&) = delete;

    // New 16-byte digest for the path, or null when the path has no key.
    virtual std::unique_ptr<unsigned char[]> MakeKey(const char* path) = 0;
    // New value for the path, or null.
    virtual Value CreateValue(const char* path) = 0;
    // Told when a value leaves the cache; the value itself goes when its
    // last holder lets go.
    virtual void FreeValue(const Value& /*value*/) {}

    void RemoveAll() {
        std::list<Entry> old;
        {
            std::lock_guard lock(m_lock);
            old.swap(m_list);
            m_map.clear();
        }
        // Newest first.
        for (auto it = old.rbegin(); it != old.rend(); ++it)
            FreeValue(it->value);
    }

    Value FindKey(const CLruCacheKey& key) {
        std::lock_guard lock(m_lock);
        auto found = m_map.find(key);
        if (found == m_map.end())
            return nullptr;
        // The list runs oldest to newest.
        m_list.splice(m_list.end(), m_list, found->second);
        return found->second->value;
    }

    Value Lookup(const char* path) {
        CLruCacheKey key;
        if (!makeKey(path, key))
            return nullptr;
        return FindKey(key);
    }

    // False (nothing inserted) when the path has no key.
    bool Add(const char* path, Value value) {
        CLruCacheKey key;
        if (!makeKey(path, key))
            return false;
        insert(key, std::move(value));
        return true;
    }

    // The cached value, or a new one made by CreateValue and cached; a value
    // for a path without a key is returned uncached.
    Value GetValue(const char* path) {
        CLruCacheKey key;
        const bool hasKey = makeKey(path, key);
        if (hasKey) {
            if (Value hit = FindKey(key))
                return hit;
        }
        Value value = CreateValue(path);
        if (value && hasKey)
            insert(key, value);
        return value;
    }

    int GetCount() const {
        std::lock_guard lock(m_lock);
        return static_cast<int>(m_list.size());
    }
    int GetCapacity() const { return m_capacity; }

private:
    struct Entry {
        CLruCacheKey key;
        Value value;
    };
    struct KeyHash {
        std::size_t operator()(const CLruCacheKey& key) const {
            std::size_t h = 0;
            std::memcpy(&h, key.digest.data(), sizeof h);
            return h;
        }
    };

    bool makeKey(const char* path, CLruCacheKey& key) {
        std::unique_ptr<unsigned char[]> digest = MakeKey(path);
        if (!digest)
            return false;
        std::memcpy(key.digest.data(), digest.get(), key.digest.size());
        return true;
    }

    void insert(const CLruCacheKey& key, Value value) {
        Value dropped;
        {
            std::lock_guard lock(m_lock);
            auto found = m_map.find(key);
            if (found != m_map.end()) {
                // Same key again: the new value replaces the old entry
                // rather than leaving it orphaned in the recency list.
                dropped = std::move(found->second->value);
                found->second->value = std::move(value);
                m_list.splice(m_list.end(), m_list, found->second);
            } else {
                if (static_cast<int>(m_list.size()) >= m_capacity) {
                    Entry& oldest = m_list.front();
                    dropped = std::move(oldest.value);
                    m_map.erase(oldest.key);
                    m_list.pop_front();
                }
                m_list.push_back(Entry{key, std::move(value)});
                m_map.emplace(key, std::prev(m_list.end()));
            }
        }
        // Outside the lock: FreeValue may be slow or call back into the cache.
        if (dropped)
            FreeValue(dropped);
    }

    mutable std::mutex m_lock;
    std::list<Entry> m_list;  // oldest first
    std::unordered_map<CLruCacheKey, typename std::list<Entry>::iterator, KeyHash> m_map;
    int m_capacity;
};
