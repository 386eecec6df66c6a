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
    <message>
        <source>Download incomplete</source>
        <translation>ダウンロード未完了</translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) could not be downloaded.</source>
        <translation>
            <numerusform>%n 件のファイルをダウンロードできませんでした。</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n more failed file(s)</source>
        <translation>
            <numerusform>ほかに失敗したファイルが %n 件</numerusform>
        </translation>
    </message>
    <message>
        <source>Fix the cause, then press &quot;Re-start transfer&quot;.</source>
        <translation>原因を取り除いてから「転送を再開」を押してください。</translation>
    </message>
</context>
</TS>
