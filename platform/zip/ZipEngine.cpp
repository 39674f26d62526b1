/*
 * Builds a ZIP archive of stored entries by connecting libzip to the caller's streams through two
 * callback sources. WriteStoredArchive first describes and queues the items, each backed by an
 * InSource. Their data is read later, in zip_close, when InProc opens and reads the item streams
 * and OutProc passes the archive bytes to the output. The callback and the output must therefore
 * stay alive until the function returns. Failures are recorded in the source concerned, collected
 * by libzip and returned to the caller as text.
 */
#include "platform/zip/ZipEngine.h"

#include <zip.h>

#include <cstring>
#include <memory>

namespace pixvane::zip {

namespace {

// The archive side: libzip writes the whole archive through this source and
// seeks back only to patch the local header of the entry it just wrote.
struct OutSource {
    IOutStream* out;
    zip_error_t error;
};

// A command that fails records its reason in error before it returns -1, because libzip then asks
// for it with ZIP_SOURCE_ERROR.
zip_int64_t OutProc(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* self = static_cast<OutSource*>(user);
    switch (cmd) {
        case ZIP_SOURCE_SUPPORTS:
            // libzip decides from this list whether it can write through the source, so a command
            // added to or removed from the switch must change here too. The -1 ends the list.
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE,
                ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE,
                -1);
        case ZIP_SOURCE_STAT: {
            // Always a new archive: there is nothing to read back.
            zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &self->error);
            if (st == nullptr)
                return -1;
            zip_stat_init(st);
            st->size = 0;
            st->valid = ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_READ:
        case ZIP_SOURCE_SEEK:
        case ZIP_SOURCE_TELL:
        // The bytes go straight to out, so a commit has nothing left to do and a rollback cannot
        // take anything back.
        case ZIP_SOURCE_BEGIN_WRITE:
        case ZIP_SOURCE_COMMIT_WRITE:
        case ZIP_SOURCE_ROLLBACK_WRITE:
        // The sink lives on the stack of WriteStoredArchive, so freeing the source must not delete
        // it.
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_WRITE:
            if (!self->out->Write(data, len)) {
                zip_error_set(&self->error, ZIP_ER_WRITE, 0);
                return -1;
            }
            return static_cast<zip_int64_t>(len);
        case ZIP_SOURCE_SEEK_WRITE: {
            auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &self->error);
            if (args == nullptr)
                return -1;
            zip_int64_t base = 0;
            if (args->whence == SEEK_CUR)
                base = static_cast<zip_int64_t>(self->out->Tell());
            else if (args->whence != SEEK_SET) {
                // Nothing of libzip seeks from the end of an archive it writes.
                zip_error_set(&self->error, ZIP_ER_SEEK, 0);
                return -1;
            }
            // The offset may be negative: from position 100 with SEEK_CUR, -20 gives 80, while
            // -120 gives -20 and is refused before the cast to unsigned could turn it into a huge
            // position.
            const zip_int64_t to = base + args->offset;
            if (to < 0 || !self->out->Seek(static_cast<std::uint64_t>(to))) {
                zip_error_set(&self->error, ZIP_ER_SEEK, 0);
                return -1;
            }
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE:
            return static_cast<zip_int64_t>(self->out->Tell());
        case ZIP_SOURCE_REMOVE:
            // Asked only for an archive without entries, which is never handed over.
            zip_error_set(&self->error, ZIP_ER_REMOVE, 0);
            return -1;
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&self->error, data, len);
        default:
            zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

// One item: its stream is opened when libzip first reads it and must deliver
// exactly the size that was stated.
struct InSource {
    IUpdateCallback* items;
    int index;
    ItemInfo info;
    std::unique_ptr<IInStream> stream;
    // Bytes read since the last open, checked against info.size.
    std::uint64_t delivered = 0;
    zip_error_t error;
};

zip_int64_t InProc(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* self = static_cast<InSource*>(user);
    switch (cmd) {
        // No seek is offered, so libzip has to take the item front to back, which is what
        // IInStream can deliver.
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                  ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        case ZIP_SOURCE_STAT: {
            zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &self->error);
            if (st == nullptr)
                return -1;
            zip_stat_init(st);
            st->size = self->info.size;
            st->mtime = self->info.modified;
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_OPEN:
            // The returned stream belongs to this source. Opening again replaces the old stream
            // and restarts the count.
            self->stream.reset(self->items->OpenItem(self->index));
            self->delivered = 0;
            if (self->stream == nullptr) {
                zip_error_set(&self->error, ZIP_ER_OPEN, 0);
                return -1;
            }
            return 0;
        case ZIP_SOURCE_READ: {
            // A read without an open stream counts as a read error.
            const long long n = self->stream ? self->stream->Read(data, len) : -1;
            if (n < 0) {
                zip_error_set(&self->error, ZIP_ER_READ, 0);
                return -1;
            }
            // With a stated size of 100, reads of 60, 40 and 0 pass; 60 then 50 fails at 110, and
            // 60 then 0 fails at the early end.
            self->delivered += static_cast<std::uint64_t>(n);
            // A file that grew or shrank since it was described would give an
            // entry whose size disagrees with its data.
            if (self->delivered > self->info.size ||
                (n == 0 && self->delivered != self->info.size)) {
                zip_error_set(&self->error, ZIP_ER_INCONS, 0);
                return -1;
            }
            return n;
        }
        case ZIP_SOURCE_CLOSE:
            self->stream.reset();
            return 0;
        // The libzip source owns the InSource once zip_source_function has succeeded, so it is
        // deleted here, whether the archive is closed or discarded.
        case ZIP_SOURCE_FREE:
            delete self;
            return 0;
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&self->error, data, len);
        default:
            zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

// Copies the text, because it belongs to the error object and is lost with zip_error_fini or
// zip_discard.
std::string ErrorText(zip_error_t* error) {
    const char* text = zip_error_strerror(error);
    return text != nullptr ? text : "archive error";
}

}  // namespace

bool WriteStoredArchive(IOutStream& out, IUpdateCallback& items, std::string* error) {
    std::string ignored;
    std::string& why = error != nullptr ? *error : ignored;
    // Must outlive the archive: libzip calls OutProc with this address up to zip_close or
    // zip_discard.
    OutSource sink{&out, {}};
    zip_error_init(&sink.error);
    zip_error_t openError;
    zip_error_init(&openError);
    zip_source_t* target = zip_source_function_create(OutProc, &sink, &openError);
    zip_t* archive = nullptr;
    if (target != nullptr) {
        // On success the archive takes over target; on failure it is still ours and must be freed.
        archive = zip_open_from_source(target, ZIP_CREATE | ZIP_TRUNCATE, &openError);
        if (archive == nullptr)
            zip_source_free(target);
    }
    if (archive == nullptr) {
        why = ErrorText(&openError);
        zip_error_fini(&openError);
        zip_error_fini(&sink.error);
        return false;
    }
    zip_error_fini(&openError);

    bool ok = true;
    const int count = items.GetItemCount();
    for (int i = 0; ok && i < count; ++i) {
        // Until zip_source_function succeeds, nothing else owns item, so the failure paths before
        // that delete it themselves.
        auto* item = new InSource{&items, i, {}, nullptr, 0, {}};
        zip_error_init(&item->error);
        if (!items.GetItem(i, item->info) || item->info.name.empty()) {
            why = "item " + std::to_string(i) + " cannot be described";
            delete item;
            ok = false;
            break;
        }
        const std::string name = item->info.name;
        const std::time_t modified = item->info.modified;
        const std::uint32_t mode = item->info.unixMode;
        zip_source_t* source = zip_source_function(archive, InProc, item);
        if (source == nullptr) {
            delete item;
            ok = false;
            break;
        }
        // On success the archive takes over source. A name that is already in the archive fails
        // here, since ZIP_FL_OVERWRITE is not given.
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // This also deletes item through ZIP_SOURCE_FREE; a delete here would free it twice.
            zip_source_free(source);
            ok = false;
            break;
        }
        const auto at = static_cast<zip_uint64_t>(index);
        // The Unix mode goes into the high 16 bits of the attributes: 0100644 is 0x81A4 and
        // becomes 0x81A40000. The first call that fails skips the rest and ends the loop.
        ok = zip_set_file_compression(archive, at, ZIP_CM_STORE, 0) == 0 &&
             zip_file_set_mtime(archive, at, modified, 0) == 0 &&
             zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, mode << 16) == 0;
    }
    // zip_close frees the archive only when it succeeds. After a failure the handle is still valid
    // and has to go through zip_discard.
    if (ok && zip_close(archive) == 0) {
        zip_error_fini(&sink.error);
        return true;
    }
    // The reason for an item that cannot be described is kept. Otherwise libzip's text is fetched,
    // which must happen before zip_discard destroys the archive.
    if (why.empty())
        why = ErrorText(zip_get_error(archive));
    zip_discard(archive);
    zip_error_fini(&sink.error);
    return false;
}

}  // namespace pixvane::zip
