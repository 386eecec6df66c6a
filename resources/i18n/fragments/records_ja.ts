<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>VtdlDownloader</name>
    <message>
        <source>Download already running</source>
        <translation>ダウンロードは実行中です</translation>
    </message>
    <message>
        <source>This download into &quot;%1&quot; is already running in another window. This window closes without downloading.</source>
        <translation>「%1」へのこのダウンロードは別のウィンドウで既に実行中です。このウィンドウはダウンロードせずに閉じます。</translation>
    </message>
</context>
<context>
    <name>VtqwOverwriteDialog</name>
    <message>
        <source>File exists</source>
        <translation>ファイルが存在します</translation>
    </message>
    <message>
        <source>In the folder</source>
        <translation>フォルダー内</translation>
    </message>
    <message>
        <source>On the server</source>
        <translation>サーバー上</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>サイズ</translation>
    </message>
    <message>
        <source>Modified</source>
        <translation>更新日時</translation>
    </message>
    <message>
        <source>Apply to all</source>
        <translation>すべてに適用</translation>
    </message>
    <message>
        <source>Overwrite</source>
        <translation>上書き</translation>
    </message>
    <message>
        <source>Keep both</source>
        <translation>両方を残す</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>スキップ</translation>
    </message>
    <message>
        <source>&quot;%1&quot; exists in the folder and differs from the file on the server.</source>
        <translation>「%1」はフォルダーに既に存在し、サーバー上のファイルと異なります。</translation>
    </message>
    <message>
        <source>%1 (%2 bytes)</source>
        <translation>%1（%2 バイト）</translation>
    </message>
</context>
</TS>
