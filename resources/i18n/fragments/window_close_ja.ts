<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>VtdlDownloader</name>
    <message>
        <source>A download is in progress. Stop it and close the window?</source>
        <translation>ダウンロード中です。ダウンロードを停止してウィンドウを閉じますか？</translation>
    </message>
    <message>
        <source>Stop and close</source>
        <translation>停止して閉じる</translation>
    </message>
    <message>
        <source>Keep downloading</source>
        <translation>ダウンロードを続ける</translation>
    </message>
</context>
</TS>
