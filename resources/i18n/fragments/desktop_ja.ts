<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>vtdl::VtdlDesktopIntegration</name>
    <message>
        <source>Download completed</source>
        <translation>ダウンロードが完了しました</translation>
    </message>
    <message>
        <source>Download stopped with an error</source>
        <translation>ダウンロードがエラーで停止しました</translation>
    </message>
    <message>
        <source>The files are in %1.</source>
        <translation>ファイルは %1 にあります。</translation>
    </message>
    <message>
        <source>The files downloaded so far are in %1.</source>
        <translation>ここまでにダウンロードしたファイルは %1 にあります。</translation>
    </message>
</context>
<context>
    <name>vtdl::VtdlDesktopNotifier</name>
    <message>
        <source>Open folder</source>
        <translation>フォルダーを開く</translation>
    </message>
</context>
<context>
    <name>vtdl::VtdlDesktopSleepInhibitor</name>
    <message>
        <source>Files are being downloaded</source>
        <translation>ファイルをダウンロードしています</translation>
    </message>
</context>
<context>
    <name>VtdlFreeSpaceCheck</name>
    <message>
        <source>The download needs %1, but only %2 is free on the drive of &quot;%3&quot;.</source>
        <translation>ダウンロードには %1 必要ですが、「%3」のドライブの空き容量は %2 しかありません。</translation>
    </message>
    <message>
        <source>Not enough free space</source>
        <translation>空き容量が足りません</translation>
    </message>
    <message>
        <source>Continue the download anyway?</source>
        <translation>このままダウンロードを続けますか?</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>続ける</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
</context>
<context>
    <name>VtdlDetailProgressWidget</name>
    <message>
        <source>Progress</source>
        <translation>進捗</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>フォルダー</translation>
    </message>
    <message>
        <source>File</source>
        <translation>ファイル</translation>
    </message>
    <message>
        <source>Progress of %1</source>
        <translation>%1 の進捗</translation>
    </message>
</context>
<context>
    <name>VtdlDirectoryProgressDialog</name>
    <message>
        <source>Files of %1</source>
        <translation>%1 のファイル</translation>
    </message>
</context>
<context>
    <name>VtdlDirectoryProgressView</name>
    <message>
        <source>Files</source>
        <translation>ファイル</translation>
    </message>
</context>
<context>
    <name>VtdlDownloadEntryModel</name>
    <message>
        <source>Progress: %1%</source>
        <translation>進捗: %1%</translation>
    </message>
</context>
<context>
    <name>VtdlDownloadEntryView</name>
    <message>
        <source>Download items</source>
        <translation>ダウンロード項目</translation>
    </message>
</context>
<context>
    <name>VtdlFileProgressModel</name>
    <message>
        <source>Progress: %1%</source>
        <translation>進捗: %1%</translation>
    </message>
</context>
</TS>
