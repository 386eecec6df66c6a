<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>VtdlConnectDialog</name>
    <message>
        <source>Application Diagnostic</source>
        <translation>アプリケーション診断</translation>
    </message>
    <message>
        <source>Starting the communication program ...</source>
        <translation>通信プログラムを起動しています…</translation>
    </message>
</context>
<context>
    <name>VtdlDownloader</name>
    <message>
        <source>Save folder unusable</source>
        <translation>保存先フォルダーを使用できません</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be written to or no longer exists. The files downloaded so far are kept.</source>
        <translation>フォルダー「%1」に書き込めないか、フォルダーが存在しません。ここまでにダウンロードしたファイルは残されています。</translation>
    </message>
    <message>
        <source>Make the folder available again, then press &quot;Re-start transfer&quot;.</source>
        <translation>フォルダーを使用できる状態に戻してから「転送を再開」を押してください。</translation>
    </message>
</context>
</TS>
