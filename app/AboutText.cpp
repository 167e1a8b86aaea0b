#include "app/AboutText.h"

#include "BuildSettings.h"

QString AboutText() {
    return QString::fromUtf8(KESTRAVA_ABOUT_FIRM " - " KESTRAVA_ABOUT_CONTACT
                                                 "\r" KESTRAVA_ABOUT_PHONE
                                                 " - " KESTRAVA_ABOUT_EMAIL);
}

QString SupplierContact() {
    return QString::fromUtf8(KESTRAVA_ABOUT_FIRM " - " KESTRAVA_ABOUT_CONTACT
                                                 ", " KESTRAVA_ABOUT_PHONE
                                                 " - " KESTRAVA_ABOUT_EMAIL);
}
