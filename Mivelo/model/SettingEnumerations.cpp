/*
 * Supplies the text that pickers show for each settings enumeration, one label() overload per
 * type. Each overload is a switch without a default, so a compiler that checks enum switches can
 * point out a case added to the header but not here. Texts passed to translate() are looked up at
 * the moment of the call, while QStringLiteral texts stay the same in every interface language.
 * The same source texts stand in the EnumerationCases tables of the header, so a change to one
 * belongs in both.
 */
#include "model/SettingEnumerations.h"

#include <QCoreApplication>

QString label(QualityPreset value)
{
    switch (value) {
    case QualityPreset::best:
        // The context and the Italian source text together form the lookup key; they must match
        // the QT_TRANSLATE_NOOP entry in the header, or the translation is not found and the
        // Italian text is shown.
        return QCoreApplication::translate("QualityPreset", "Migliore disponibile");
    case QualityPreset::p2160:
        return QStringLiteral("4K (2160p)");
    case QualityPreset::p1440:
        return QStringLiteral("1440p");
    case QualityPreset::p1080:
        return QStringLiteral("1080p");
    case QualityPreset::p720:
        return QStringLiteral("720p");
    case QualityPreset::p480:
        return QStringLiteral("480p");
    case QualityPreset::audioOnly:
        return QCoreApplication::translate("QualityPreset", "Solo audio");
    }
    // Only a value cast from outside the enumeration gets here, and its label is a null string;
    // the other overloads end in the same way.
    return {};
}

QString label(VideoContainer value)
{
    switch (value) {
    case VideoContainer::mp4:
        return QStringLiteral("MP4");
    case VideoContainer::mkv:
        return QStringLiteral("MKV");
    case VideoContainer::original:
        // AudioFormat has the same source word; the separate contexts let each be translated in
        // its own way.
        return QCoreApplication::translate("VideoContainer", "Originale");
    }
    return {};
}

QString label(AudioFormat value)
{
    switch (value) {
    case AudioFormat::m4a:
        return QStringLiteral("M4A (AAC)");
    case AudioFormat::mp3:
        return QStringLiteral("MP3");
    case AudioFormat::opus:
        return QStringLiteral("Opus");
    case AudioFormat::original:
        return QCoreApplication::translate("AudioFormat", "Originale");
    }
    return {};
}

QString label(SubtitleMode value)
{
    switch (value) {
    case SubtitleMode::embed:
        return QCoreApplication::translate("SubtitleMode", "Incorporati nel video");
    case SubtitleMode::separate:
        return QCoreApplication::translate("SubtitleMode", "File .srt separati");
    }
    return {};
}

QString label(SubfolderStyle value)
{
    switch (value) {
    case SubfolderStyle::none:
        return QCoreApplication::translate("SubfolderStyle", "Nessuna");
    case SubfolderStyle::site:
        return QCoreApplication::translate("SubfolderStyle", "Una per sito");
    case SubfolderStyle::uploader:
        return QCoreApplication::translate("SubfolderStyle", "Una per autore o canale");
    case SubfolderStyle::playlist:
        return QCoreApplication::translate("SubfolderStyle", "Una per playlist");
    }
    return {};
}

QString label(FileNameStyle value)
{
    switch (value) {
    case FileNameStyle::title:
        return QCoreApplication::translate("FileNameStyle", "Titolo");
    case FileNameStyle::uploaderTitle:
        return QCoreApplication::translate("FileNameStyle", "Autore – Titolo");
    case FileNameStyle::dateTitle:
        // The en dash is part of the lookup key: a plain hyphen here would no longer match the
        // header's entry.
        return QCoreApplication::translate("FileNameStyle", "Data – Titolo");
    case FileNameStyle::titleID:
        return QCoreApplication::translate("FileNameStyle", "Titolo [ID]");
    }
    return {};
}

QString label(AV1Conversion value)
{
    switch (value) {
    case AV1Conversion::ask:
        return QCoreApplication::translate("AV1Conversion", "Chiedi ogni volta");
    case AV1Conversion::always:
        return QCoreApplication::translate("AV1Conversion", "Sempre");
    case AV1Conversion::never:
        return QCoreApplication::translate("AV1Conversion", "Mai");
    }
    return {};
}

QString label(AV1KeepOriginal value)
{
    switch (value) {
    case AV1KeepOriginal::ask:
        return QCoreApplication::translate("AV1KeepOriginal", "Chiedi ogni volta");
    case AV1KeepOriginal::delete_:
        // The label answers whether the original is deleted, so delete_ reads as yes and keep as
        // no.
        return QCoreApplication::translate("AV1KeepOriginal", "Sì");
    case AV1KeepOriginal::keep:
        return QCoreApplication::translate("AV1KeepOriginal", "No");
    }
    return {};
}

QString label(AudioLanguageMode value)
{
    switch (value) {
    case AudioLanguageMode::original:
        return QCoreApplication::translate("AudioLanguageMode", "Lingua originale");
    case AudioLanguageMode::preferred:
        return QCoreApplication::translate("AudioLanguageMode", "Lingue preferite");
    }
    return {};
}

QString label(AppLanguage value)
{
    switch (value) {
    case AppLanguage::system:
        return QCoreApplication::translate("AppLanguage", "Lingua del sistema");
    case AppLanguage::it:
        // Each language is named in itself, so its entry reads the same whichever interface
        // language is active.
        return QStringLiteral("Italiano");
    case AppLanguage::en:
        return QStringLiteral("English");
    }
    return {};
}
