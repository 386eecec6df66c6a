<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>VtdlDownloadEntry</name>
    <message>
        <source>Suspended at %1%</source>
        <translation>一時停止中（%1%）</translation>
    </message>
    <message>
        <source>Suspended</source>
        <translation>一時停止中</translation>
    </message>
    <message numerus="yes">
        <source>%n more failed file(s)</source>
        <translation>
            <numerusform>ほかに失敗したファイルが %n 件</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>VtdlTransferEstimate</name>
    <message>
        <source>%1%</source>
        <translation>%1%</translation>
    </message>
    <message>
        <source>%1%, %2 left</source>
        <translation>%1%、残り %2</translation>
    </message>
    <message>
        <source>%1%, suspended</source>
        <translation>%1%、一時停止中</translation>
    </message>
</context>
<context>
    <name>VtdlEndNotice</name>
    <message>
        <source>Download completed</source>
        <translation>ダウンロードが完了しました</translation>
    </message>
    <message>
        <source>Download interrupted</source>
        <translation>ダウンロードが中断されました</translation>
    </message>
    <message>
        <source>Download stopped: disk full</source>
        <translation>ダウンロードを停止しました：ディスクがいっぱいです</translation>
    </message>
    <message>
        <source>Download suspended</source>
        <translation>ダウンロードを一時停止しました</translation>
    </message>
    <message>
        <source>Download aborted</source>
        <translation>ダウンロードを中止しました</translation>
    </message>
    <message>
        <source>The files are in %1.</source>
        <translation>ファイルは %1 にあります。</translation>
    </message>
    <message>
        <source>Connection lost. Reconnecting in %1 s</source>
        <translation>接続が切れました。%1 秒後に再接続します</translation>
    </message>
    <message>
        <source>The transfer stopped. Resuming in %1 s</source>
        <translation>転送が止まりました。%1 秒後に再開します</translation>
    </message>
    <message>
        <source>Disk full: free some space on the drive of %1, then press &quot;Re-start transfer&quot;</source>
        <translation>ディスクがいっぱいです：%1 のドライブの空きを増やしてから「転送を再開」を押してください</translation>
    </message>
</context>
<context>
    <name>VtdlDownloader</name>
    <message>
        <source>Progress</source>
        <translation>進捗</translation>
    </message>
</context>
</TS>
