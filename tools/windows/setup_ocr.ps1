<#
.SYNOPSIS
  Makes offline OCR work for Corvane PDF to Tally: finds Tesseract OCR, or
  installs it, and puts it where the program looks.

.DESCRIPTION
  The program looks for tesseract.exe, in this order:
    1. <program folder>\Tesseract-OCR\tesseract.exe
    2. tesseract.exe on PATH
    3. C:\Program Files\Tesseract-OCR\tesseract.exe
    4. C:\Program Files (x86)\Tesseract-OCR\tesseract.exe
  This script
    - stops at once when the installer already bundled Tesseract (1);
    - otherwise looks for an installed Tesseract (PATH, Program Files, the
      uninstall entries in the registry);
    - installs it with winget (package UB-Mannheim.TesseractOCR) when none is
      found and -NoInstall is not given;
    - when the Tesseract found is not in one of the places above, links
      <program folder>\Tesseract-OCR to its folder (a directory junction), so
      the program finds it without a change to PATH;
    - checks that the English language data (eng.traineddata) is there.
  Run it from PowerShell: powershell -ExecutionPolicy Bypass -File setup_ocr.ps1
  Not tested on Windows by the project's CI; see docs/WINDOWS.md.

.PARAMETER ProgramFolder
  The folder of corvane.exe (default: the folder of this script).

.PARAMETER NoInstall
  Only look; never install.
#>
[CmdletBinding()]
param(
    [string]$ProgramFolder = $PSScriptRoot,
    [switch]$NoInstall
)

$ErrorActionPreference = 'Stop'

function Test-Tesseract([string]$Exe) {
    return $Exe -and (Test-Path -LiteralPath $Exe -PathType Leaf)
}

function Find-Tesseract {
    $candidates = @()
    $onPath = Get-Command tesseract.exe -ErrorAction SilentlyContinue
    if ($onPath) { $candidates += $onPath.Source }
    foreach ($root in @($env:ProgramFiles, ${env:ProgramFiles(x86)}, $env:LOCALAPPDATA)) {
        if ($root) {
            $candidates += (Join-Path $root 'Tesseract-OCR\tesseract.exe')
            $candidates += (Join-Path $root 'Programs\Tesseract-OCR\tesseract.exe')
        }
    }
    # Installers write their folder into the uninstall entries.
    $keys = @(
        'HKLM:\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\*',
        'HKLM:\SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\*',
        'HKCU:\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\*'
    )
    foreach ($key in $keys) {
        Get-ItemProperty -Path $key -ErrorAction SilentlyContinue |
            Where-Object { $_.DisplayName -like '*Tesseract*' -and $_.InstallLocation } |
            ForEach-Object { $candidates += (Join-Path $_.InstallLocation 'tesseract.exe') }
    }
    foreach ($candidate in $candidates) {
        if (Test-Tesseract $candidate) { return (Resolve-Path -LiteralPath $candidate).Path }
    }
    return $null
}

$bundled = Join-Path $ProgramFolder 'Tesseract-OCR\tesseract.exe'
if (Test-Tesseract $bundled) {
    Write-Host "Tesseract OCR is bundled with the program: $bundled"
    exit 0
}

$found = Find-Tesseract
if (-not $found -and -not $NoInstall) {
    $winget = Get-Command winget.exe -ErrorAction SilentlyContinue
    if (-not $winget) {
        Write-Error ("Tesseract OCR was not found and winget is not available. Install Tesseract OCR " +
                     "(https://github.com/UB-Mannheim/tesseract/wiki) into C:\Program Files\Tesseract-OCR, " +
                     "then run this script again.")
    }
    Write-Host 'Installing Tesseract OCR with winget (UB-Mannheim.TesseractOCR)...'
    & $winget.Source install --id UB-Mannheim.TesseractOCR --exact --silent `
        --accept-package-agreements --accept-source-agreements
    if ($LASTEXITCODE -ne 0) { Write-Error "winget could not install Tesseract OCR (exit $LASTEXITCODE)." }
    $found = Find-Tesseract
}
if (-not $found) {
    Write-Error 'Tesseract OCR was not found. Install it, then run this script again.'
}

$folder = Split-Path -Parent $found
$standard = @(
    (Join-Path $env:ProgramFiles 'Tesseract-OCR'),
    (Join-Path ${env:ProgramFiles(x86)} 'Tesseract-OCR')
)
if ($standard -notcontains $folder) {
    # Somewhere the program does not look: link it beside the program.
    $link = Join-Path $ProgramFolder 'Tesseract-OCR'
    if (Test-Path -LiteralPath $link) {
        Write-Error "$link exists but holds no tesseract.exe; remove it and run this script again."
    }
    New-Item -ItemType Junction -Path $link -Target $folder | Out-Null
    Write-Host "Linked $link to $folder"
}

$eng = Join-Path $folder 'tessdata\eng.traineddata'
if (-not (Test-Path -LiteralPath $eng -PathType Leaf)) {
    Write-Warning "The English language data is missing ($eng): reinstall Tesseract OCR with English selected."
    exit 1
}
& $found --version | Select-Object -First 1 | Write-Host
Write-Host 'Offline OCR is ready. Restart Corvane PDF to Tally.'
