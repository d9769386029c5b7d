#pragma once
// One GMime object kept alive for as long as a MailMessage or MailAttachment refers to it.

#include <gmime/gmime.h>
#include <memory>

struct MailPart {
    explicit MailPart(GMimeObject *object) : object(object) {}
    ~MailPart() { g_object_unref(object); }
    MailPart(const MailPart &) = delete;
    MailPart &operator=(const MailPart &) = delete;

    GMimeObject *object; // owned: one reference
};

// Takes a new reference to `object`.
inline std::shared_ptr<MailPart> retainPart(GMimeObject *object)
{
    g_object_ref(object);
    return std::make_shared<MailPart>(object);
}
